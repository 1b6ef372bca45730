# input: log
# Unanchored character-class patterns over a log: addresses and failures.
/[0-9]+\.[0-9]+\.1[0-9][0-9]\.[0-9]+ port 6[0-9]+/ { a++ }
/[A-Z][a-z]+ [a-z]+word for user[0-9]*7 / { b++ }
END { print a + 0, b + 0 }
