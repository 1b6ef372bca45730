# A native executable starts without the maths library and opens it at its
# first maths call: a program that computes nothing needs no libm, and one
# that does prints what --interp prints, from its first record on.
. "$(dirname "$0")/common.sh"
: >empty

needed() { readelf -d "$1" 2>/dev/null | grep NEEDED; }

"$BIN/ombrix" '{ print }' empty
need_native
exe=$(ls -t "$aot"/*.bin | head -1)
# Sanitizer builds link the sanitizer runtime and libstdc++ shared, and
# with them the maths library, whatever the program computes.
if command -v readelf >/dev/null 2>&1 && [ -z "$OMBRIX_TEST_SANITIZE" ]; then
    case $(needed "$exe") in
    *libm.so*) fail "the executable of { print } needs the maths library: $(needed "$exe")" ;;
    esac
fi

MATHS='{ printf "%s %s %.17g %.17g %.17g %.17g %.17g %.17g %s %s\n", $1 % $2, $1 ^ $2, sin($1), cos($2), exp($2), log($1), sqrt($1), atan2($1, $2), int($1 / $2), log(-$1) }'
printf '7 2\n-7.5 3\n1e10 0.5\n0.25 -3\n' >nums
want=$("$BIN/ombrix" --interp "$MATHS" nums 2>&1; echo "status $?")
got=$("$BIN/ombrix" "$MATHS" nums 2>&1; echo "status $?")
need_native
expect "maths from the first record" "$want" "$got"
got=$("$BIN/ombrix" "$MATHS" nums 2>&1; echo "status $?")
expect "maths, cached" "cached" "$(last_outcome)"
expect "maths from the cached executable" "$want" "$got"

# The rounding mode the shortest number formatting asks for, and numbers
# printed through OFMT and CONVFMT.
FMT='{ x = $1 / 3; y = x ""; print x, y, x * 1e300 * 1e10, -0.0 * $1 }'
want=$(printf '1\n2\n' | "$BIN/ombrix" --interp -v OFMT=%.10g "$FMT" 2>&1)
got=$(printf '1\n2\n' | "$BIN/ombrix" -v OFMT=%.10g "$FMT" 2>&1)
expect "number formatting" "$want" "$got"
finish
