# input: log
# A log rewrite, three gsub calls a record: digit runs, a dotted name, and
# capital runs wrapped with & in the replacement.
{ gsub(/[0-9]+/, "N"); gsub(/[a-z]+\.[a-z]+/, "H"); gsub(/[A-Z]+/, "<&>"); print }
