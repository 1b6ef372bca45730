# Remainder comparisons with integer inference off, as builtin-calls.sh
# checks its rows: a remainder is then no integer operand, so the native
# build compares values as --interp does (a remainder by zero is NaN,
# literals and variables alike), while a sign over a literal remainder
# keeps its digits. Outside dorrik two literals are doubles, whose
# remainder past 2^53 is the doubles' one.
export DORRIK_INT_INFER=0
row_cases="$(dirname "$0")/remainder-inference-off-rows/cases"
. "$(dirname "$0")/builtin-calls.sh"
