# Powers in WebAssembly modules print what --interp prints: rows of `^`,
# `**`, `^=` and `**=` on literals and on numbers read at run time where
# wasi-libc's own pow is one unit in the last place off, and the special
# cases (0^0, NaN from a negative base, overflow, -0, subnormal results);
# then pow.c, the runtime's power against the C library's bits, built for
# wasm32-wasi and natively.
. "$(dirname "$0")/common.sh"
printf '4362470401 2\n201 7\n-864372258 7\n265424090323 -3\n17807.7 3\n10.696393156178434 -9.5\n897145679.34860575 8.8975379285969183\n1.7976931348623157e+308 0.5\n262633873.31062499 36\n2.5802745126259472 748.79672851703674\n1.8606579695099763e-09 35\n3.507739037521254e-11 39.107161702840145\n' >pairs
printf '0 0\n-8 0.3333333333333333\n2 1024\n-2 1025\n-0 3\n-0 -1\n0 -2\n2 -1074\n-2 -1075\n-1e-310 3\n-3 0.5\n' >specials
check_rows <<'CASES'
pow-literal	BEGIN { z = 4362470401; print z ^ 2; printf "%.17g %.17g %.17g\n", 4362470401 ^ 2, 201 ^ 7, 3 ^ 34 }	n6
pow-fields	{ printf "%.17g %.17g %.17g\n", $1 ^ $2, $1 ** $2, -$1 ^ $2 }	pairs
pow-compound	{ x = $1; x ^= $2; y = $1; y **= $2; a[NR] = $1; a[NR] ^= $2; $3 = $1; $3 ^= $2; printf "%.17g %.17g %.17g %.17g\n", x, y, a[NR], $3 }	pairs
pow-print	{ print $1 ^ $2; OFMT = "%.17g"; print $1 ^ $2, ($1 ^ $2) "" }	pairs
pow-specials	{ z = $1 ^ $2; printf "%g %.17g %e|", z, z, z; print z }	specials
pow-in-function	function p(b, e) { return b ^ e } { s = s + p($1, $2) } END { printf "%.17g\n", s; print p(4362470401, 2) }	pairs
CASES
rt="$BIN/../lib/runtime"
clang --target=wasm32-wasi -O2 -fno-builtin-pow -DOMBRIX_WASI=1 -I"$rt" "$here/pow.c" \
    "$rt/ombrix_rt_single.c" -o pow.wasm 2>build.err || fail "pow.c wasm build: $(head -5 build.err)"
run_wasi pow.wasm >got 2>&1 || fail "pow.c under wasm: $(head -5 got)"
cc -fno-builtin -DOMBRIX_WASI=1 -I"$rt" "$here/pow.c" "$rt/ombrix_rt_single.c" -o pow -lm 2>build.err ||
    fail "pow.c native build: $(head -5 build.err)"
./pow >got 2>&1 || fail "pow.c native (the table against the C library): $(head -5 got)"
finish
