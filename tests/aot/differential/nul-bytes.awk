# NUL bytes inside literals, joins, matches and output
{ t = t $1 "\0" }
$4 ~ /x/ { n++ }
END {
  s = "a\0b"; print length(t), length(s), index(t, "\0beta"), substr(t, 6, 4)
  print (s == "a\0b"), (s < "a\0c"), ("5\0" > 5), s "|" t
  printf "%s|%d\n", s, match(t, /a\0g/)
  print RSTART, RLENGTH, (t ~ /^alpha\0/), gsub(/\0/, "+", t), t
}
