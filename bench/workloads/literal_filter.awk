# input: log
# A literal-pattern filter over a log.
/Failed password/ { n++ }
END { print n + 0 }
