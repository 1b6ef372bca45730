# input: log
# gsub rewriting every record of a log: digits masked, a class and a literal.
{ gsub(/[0-9]+/, "N"); gsub(/user/, "u"); n += length($0) }
END { print n }
