# Numeric functions, locals and globals held as C numbers: each row is
# forced through the native build under cc, clang and tcc and must print
# what --interp prints (output, status, error text), and the expected text.
. "$(dirname "$0")/common.sh"
cat >binom.awk <<'AWK'
function binom(n, k) { if (k == 0 || k == n) return 1; return binom(n - 1, k - 1) + binom(n - 1, k) }
BEGIN { print binom(16, 8) }
AWK
cat >loopfn.awk <<'AWK'
function sum(n,   i, s) { for (i = 0; i < n; i++) { if (i % 7 == 3) continue; s += i * 0.5 } return s }
function first(n,   i) { i = 0; while (1) { if (i * i > n) return i; i++ } }
BEGIN { print sum(1000), first(50) }
AWK
cat >mutual.awk <<'AWK'
function even(n) { if (n == 0) return 1; return odd(n - 1) * 1 }
function odd(n) { if (n == 0) return 0; return even(n - 1) * 1 }
BEGIN { print even(10), odd(7), even(7) }
AWK
cat >arrays.awk <<'AWK'
function total(a, n,   i, s) { for (i = 1; i <= n; i++) s += a[i]; return s }
BEGIN { for (i = 1; i <= 5; i++) arr[i] = i * 1.5; print total(arr, 5) }
AWK
cat >globals.awk <<'AWK'
BEGIN { n = 0; for (i = 0; i < 100; i++) n += i / 4; x = n / 7; y = x * 1e20; print n, x, y, i }
AWK
cat >noresult.awk <<'AWK'
function step(k) { acc = acc * 2 + k }
BEGIN { acc = 0; for (j = 0; j < 5; j++) step(j); print acc }
AWK
cat >intlet.awk <<'AWK'
function f(k,   i) { let s = 0; for (i = 1; i <= k; i++) s += i * i; return s }
function g(k,   i) { let t = 0; for (i = 0; i < k; i++) t += 3; return t / 2 " " t * 0.5 }
BEGIN { print f(100), g(5) }
AWK
cat >intparam.awk <<'AWK'
function cube(n: int) { return n * n * n }
function grow(n: int) { n = n * 3000000; n = n * 3000000; return n }
function digits(n: int) { return n "" }
function half(n: i8) { return n / 2 }
BEGIN { print cube(3000000), grow(3000000), digits(9007199254740993), half(300) }
AWK
cat >intparam.drk <<'DRK'
function acc(n: int) { s += n * 0.5 }
function mix(n: int, m: int) { return n * 0.25 + m / 8 - n % 3 }
BEGIN { s = 0.25; for (i = 0; i < 300; i++) acc(i); printf "%.17g %s\n", s, mix(7, 3) }
DRK
cat >i8trap.drk <<'DRK'
function f(n: i8) { n++; return n }
BEGIN { print f(100); print f(127) }
DRK
cat >structs.drk <<'DRK'
struct P { x: f64, y: float }
function f(n) { let p = P(n, 0.5); p.x += 2; p.y *= 3; p.x++; return p.x + p.y }
function g(n) { let p = P(n, 1); p = P(p.x * 2, p.y / 4); return p.x " " p.y }
function h(n) { let p = P(n, "12"); p.y = "abc"; return p.x " " p.y }
BEGIN { print f(3), g(5), f(-2), h(1e30) }
DRK
cat >floatlets.drk <<'DRK'
BEGIN { let y: f64 = "3x"; let w: float = -2.5; x = log(-1); let z: f64 = x; let u: f64 = 10 / 4; let e: f64
  y += 0.5; for (i = 0; i < 3; i++) u *= 1.5; print y, w, z, u, y "", e, length(e) }
DRK
cat >floatwarn.drk <<'DRK'
pragma types=warn
BEGIN { x = log(-1); let y: f64 = x; print "after", y }
DRK
cat >loopglobals.awk <<'AWK'
function f(n) { for (i = 0; i < n; i++) s -= i }
BEGIN { f(0); print "[" s "]"; f(4); print s; for (i = 0; i < 3; i++) t += 1; exit }
END { print t }
AWK
while IFS='|' read -r name want args; do
    [ -n "$name" ] || continue
    for cc in $(row_compilers); do
        command -v "$cc" >/dev/null 2>&1 || continue
        export XDG_CACHE_HOME="$work/cache-$cc"
        eval "set -- $args"
        "$BIN/ombrix" --interp "$@" </dev/null >want.out 2>want.err
        wantrc=$?
        : >"$OMBRIX_AOT_LOG"
        OMBRIX_AOT_FORCE=1 OMBRIX_AOT_CC=$cc "$BIN/ombrix" "$@" </dev/null >got.out 2>got.err
        gotrc=$?
        how=$(last_outcome)
        case $how in
        built | cached) ;;
        *) fail "$cc $name: not native: $(cat "$OMBRIX_AOT_LOG")" ;;
        esac
        printf '%b' "$want" >expected.out
        cmp -s expected.out want.out || fail "$cc $name: --interp printed $(cat want.out)"
        cmp -s want.out got.out || fail "$cc $name ($how): stdout differs: $(diff want.out got.out | head -5)"
        cmp -s want.err got.err || fail "$cc $name ($how): stderr differs: $(diff want.err got.err | head -5)"
        expect "$cc $name ($how) status" "$wantrc" "$gotrc"
    done
done <<'CASES'
binomial|12870\n|-f binom.awk
loops-in-functions|214000 8\n|-f loopfn.awk
mutual-recursion|1 1 0\n|-f mutual.awk
numeric-array-param|22.5\n|-f arrays.awk
numeric-globals|1237.5 176.786 17678571428571426848768 100\n|-f globals.awk
no-result-function|26\n|-f noresult.awk
uninitialised-local|[] [1] [] 0\n|'function f(n,  x) { if (n) x = 1; return x } function s(n,  i, t) { for (i = 0; i < n; i++) t += i; return t } function z(n,  t) { t = 0; while (t < n) t++; return t } BEGIN { print "[" f(0) "]", "[" f(1) "]", "[" s(0) "]", z(0) }'
inferred-integer-lets|338350 7.5 7.5\n|-f intlet.awk
declared-integer-parameters|27000000000000000000 27000000000000000000 9007199254740993 22\n|-f intparam.awk
dorrik-integer-parameters|22425.25 1.125\n|--dialect dorrik -f intparam.drk
declared-width-traps|101\n|--dialect dorrik -f i8trap.drk
scalar-replaced-structs|7.5 10 0.25 2.5 1.00000000000000001988462483866e+30 0\n|--dialect dorrik -f structs.drk
ofmt-and-convfmt|0.33 0.333 1\n|'function h(n) { return n / 3 } BEGIN { OFMT = "%.2f"; CONVFMT = "%.3f"; x = h(1) ""; print h(1), x, h(3) }'
integral-doubles|3000000 10000000000000000 1.00000000000000001988462483866e+30\n|'function g(n) { return n * 1e6 } BEGIN { print g(3), g(1e10), g(1e24) }'
division-by-zero|+inf -inf -nan\n|'function d(a, b) { return a / b } BEGIN { print d(1, 0), d(-1, 0), d(0, 0) }'
nan-and-inf|+inf -inf -nan\n|'function f(x) { return x * 1e308 * 10 } BEGIN { print f(1), -f(1), f(1) - f(1) }'
remainders|-1 1.5 0\n|'function m(a, b) { return a % b } BEGIN { print m(-7, 3), m(7.5, 2), m(-8, 4) }'
powers|9007199254740992 18446744073709551616 1.41421\n|'function p(n) { return 2 ^ n } BEGIN { print p(53) + 1, p(64), p(0.5) }'
number-against-string|ne eq\n|'function f(n) { return n * 2 } BEGIN { print (f(5) == "10.0" ? "eq" : "ne"), (f(5) == 10 ? "eq" : "ne") }'
self-tail-loop|5050\n|'function t(n, acc) { if (n == 0) return acc; return t(n - 1, acc + n) } BEGIN { print t(100, 0) }'
loop-held-globals|[]\n3\n[]\n10 45\n3\n6 2 3 2\n|'BEGIN { for (i = 0; i < n; i++) s += i * 0.5; printf "[%s]\n", s; for (i = 0; i < 4; i++) s += i * 0.5; printf "%s\n", s; print "[" v "]"; for (v = 0; v < 10; v++) t += v; print v, t; while (k < 3) { k++ }; print k; for (i = 0; i < 5; i++) { w += i; for (j = 0; j < i; j++) { if (j == 2) break; x += j } if (i == 3) break } print w, x, i, j }'
loop-held-globals-from-outside|0x1A abc 0 1\n7x\n8\n|-v s=0x1A -v t=abc -v q=7x 'BEGIN { for (i = 0; i < 0; i++) s += 1; for (i = 0; i < 2; i++) u += t * 2 + s; print s, t, u, (s < 5); for (i = 0; i < 0; i++) q++; print q; for (i = 0; i < 1; i++) q++; print q }'
loop-held-globals-in-calls|[]\n-6\n3\n|-f loopglobals.awk
literals-just-below-2^63|9223372036854775808\n-9223372036854775807 9223372036854775807\n9223372036854775808\n9223372036854775808 9223372036854775808 9223372036854775295 1 19\n|'BEGIN { q = 9223372036854775807; print q; print -9223372036854775807, +9223372036854775807; print 9223372036854775807 ""; x = 9223372036854775296; y = 9223372036854775295; print x, x + 0, y, (q == x), length(9223372036854775807) }'
declared-float-lets|3.5 -2.5 -nan 8.4375 3.5 0 1\n|--dialect dorrik -f floatlets.drk
declared-float-let-warns|after -nan\n|--dialect dorrik -f floatwarn.drk
CASES
finish
