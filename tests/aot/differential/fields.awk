{ print NF, $1, $NF; $2 = $2 * 2; print; n += NF }
NF > 3 { $6 = "six"; print NF ":" $0 }
END { print n, NR, $0 }
