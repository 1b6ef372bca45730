# input: table
# A numeric filter printing two fields.
$2 > 500 { print $1, $4 }
