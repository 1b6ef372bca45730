# Forms the native build and --interp agree on that other back ends do not
# yet, as builtin-calls.sh checks its rows: appends to special variables
# whose pieces call a function storing into them (the variable is read first),
# and comparisons of literal remainders by zero, which compare the int64
# steps where the program declares an integer or the function has an
# integer parameter; outside dorrik a remainder of two literals past 2^53
# is the doubles' one as a value.
row_cases="$(dirname "$0")/append-remainder-rows/cases"
. "$(dirname "$0")/builtin-calls.sh"
