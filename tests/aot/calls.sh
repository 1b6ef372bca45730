# User calls, closures, struct construction, externs and self-appends whose
# pieces call a function: each row is forced through the native build under
# cc, clang and tcc and must print
# what --interp prints, with its status and the expected output; the
# outcome column is what the log must show ("native": built or cached;
# "refused": refused, then run interpreted; "any": either).
. "$(dirname "$0")/common.sh"
cat >deep.awk <<'AWK'
function d(n) { if (n == 0) return 0; return 1 + d(n - 1) }
BEGIN { print d(300000) }
AWK
cat >endless.awk <<'AWK'
function f(n) { return f(n + 1) + 1 }
BEGIN { print "start"; print f(0) }
AWK
cat >struct.dk <<'DK'
struct P { x: int, y: str }
BEGIN { p = P(2, "a"); print p.x, p.y; q = P(y = "b", x = 2); print q.x, q.y }
DK
cat >float.dk <<'DK'
v: float = 0
BEGIN { split("10 2x", p); v = p[1]; v = v "1"; print v; w = (v = p[2]) + 1; print v, w }
DK
while IFS='|' read -r name outcome want args; do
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
        drop_asan_unwind_notes want.err got.err
        case $outcome:$how in
        native:built | native:cached | refused:refused | any:*) ;;
        *) fail "$cc $name: want $outcome, logged: $(cat "$OMBRIX_AOT_LOG")" ;;
        esac
        printf '%b' "$want" >expected.out
        cmp -s expected.out want.out || fail "$cc $name: --interp printed $(cat want.out)"
        cmp -s want.out got.out || fail "$cc $name ($how): stdout differs: $(diff want.out got.out | head -5)"
        cmp -s want.err got.err || fail "$cc $name ($how): stderr differs: $(diff want.err got.err | head -5)"
        expect "$cc $name ($how) status" "$wantrc" "$gotrc"
    done
done <<'CASES'
assignments-in-call-order|native|BAB-A\n|--dialect dorrik 'function t(s) { printf "%s", s; return s } function f(a, b) { return a "-" b } BEGIN { print f(b = t("B"), a = t("A")) }'
named-args-in-call-order|native|BAA-B\n|--dialect dorrik 'function t(s) { printf "%s", s; return s } function f(a, b) { return a "-" b } BEGIN { print f(b: t("B"), a: t("A")) }'
positional-effects-in-order|native|1 2\n|'function f(a, b) { return a " " b } BEGIN { x = 1; print f(x, x++ + 1) }'
missing-args-uninit|native|[] 0\n|'function f(a, b) { return "[" b "] " (b + 0) } BEGIN { print f(1) }'
recursion|native|832040\n|'function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } BEGIN { print fib(30) }'
deep-recursion|native|300000\n|-f deep.awk
endless-recursion|native|start\n|-f endless.awk
array-param|native|3 b\n|'function fill(a, n) { a[n] = "b"; return n } BEGIN { print fill(arr, 3), arr[3] }'
inout-param|native|6\n|--dialect dorrik 'function bump(inout n) { n = n + 5 } BEGIN { v = 1; bump(v); print v }'
typed-int-param|native|-1294967296\n|--dialect dorrik 'function f(x: i32) { return x } BEGIN { print f(3000000000) }'
typed-float-param|native|2.5 3\n|--dialect dorrik 'function f(x: f64) { return x } BEGIN { print f("2.5abc"), f(3) }'
int-param-literals-near-2-63|native|9223372036854775807 9223372036854775607\n|--dialect dorrik 'function f(n: int) { return n } BEGIN { print f(9223372036854775807), f(9223372036854775807 - 200) }'
int-param-literal-arith-kelso|native|9223372036854775607 -9223372036854775806\n|'function f(n: int) { return n } BEGIN { print f(9223372036854775807 - 200), f(-(9223372036854775807 - 1)) }'
int-param-update-values|native|9223372036854775758 9223372036854775758\n|--dialect dorrik 'function w(n: int) { n = 9223372036854775807 - 50; if (n > 0) { y = ++n; z = n-- } return y " " z } BEGIN { print w(0) }'
int-param-store-converts|native|0 -2 100\n|--dialect dorrik 'function st(n: int, v) { n = v; return n } function s8(n: i8, v) { n = v; return n } BEGIN { print st(0, log(-1)), st(0, -2.7), s8(0, 100.5) }'
int-param-store-overflow-traps|native||--dialect dorrik 'function st(n: int, v) { n = v; return n } BEGIN { print st(0, 1e30) }'
int-param-narrow-store-traps|native||--dialect dorrik 'function st(n: i8, v) { n = v; return n } BEGIN { print st(0, 300) }'
float-global-store-converts|native|101\n2 3\n|--dialect dorrik -f float.dk
generic-type-arg-converts|native|44 2 100 2.5 -5\n|--dialect dorrik 'function f[T](x: T) { return x } BEGIN { y = 300; z = 2.5; print f[i8](y), f[int](z), f[i8](100), f[f64](z), f[i8](-5) }'
typed-params-held-as-given|native|7 Some{value: 1} None{}\n|--dialect dorrik 'function keep(o: Option[int]) { return o } function k2(o: Result[int, str]) { return o } BEGIN { print keep(7), k2(Some(1)), keep(None()) }'
float-param-binds-number|native|2.25 0 -0.5\n|--dialect dorrik 'function half(x: float) { return x / 2 } BEGIN { print half("4.5"), half(y), half(-1) }'
declared-int-result-zero-and-saturated|native|0 0 100 9223372036854775807 12 0 1\n|--dialect dorrik 'function f(): int { x = 1 } function g(n): i8 { if (n) return; return n + 100.5 } function h(v): int { return v } BEGIN { print f() "", g(1), g(0), h(1e30), h("12abc"), h(log(-1)), length(f()) }'
param-name-twice-first-wins|native|1 x- 40\n|--dialect dorrik 'function d(a, a) { return a } function s(a, a) { return a "-" } function n(a, a, b) { if (b < 1) return a * 10; return n(a + 1, a * 100, b - 1) } BEGIN { print d(1, 2), s("x", "y"), n(1, 2, 3) }'
int-param-arith-in-doubles|native|9223372036854775808 4294967296 6.5\n|--dialect dorrik 'function f(n: int) { return 0.5 + n * 2 } function g(n: int) { return sqrt(n * 4) } BEGIN { print f(4611686018427387904), g(4611686018427387904), f(3) }'
declared-bool-result-bare-return|native|0 5\n|--dialect dorrik 'function g(n): bool { if (n) return; return 5 } BEGIN { print g(1), g(0) }'
declared-narrow-result-traps|native|0\n|--dialect dorrik 'function g(n): i8 { if (n) return; return 300 } BEGIN { print g(1); print g(0) }'
declared-float-result-unset|any|[] 5\n|--dialect dorrik 'function g(n): float { if (n) return; return 5 } BEGIN { print "[" g(1) "]", g(0) }'
closure-by-value|native|1 0\n|--dialect dorrik 'BEGIN { c = 0; inc = lambda() { c++; return c }; inc.(); inc.(); print inc.(), c }'
closure-named-args|native|5 4-1\n|--dialect dorrik 'BEGIN { f = lambda(a, b) { return a + b }; g = lambda(a, b) { return a "-" b }; print f.(b = 1, a = 4), g.(b: 1, a: 4) }'
closure-typed-param|native|44\n|--dialect dorrik 'BEGIN { f = lambda(x: i8) { return x }; print f.(300) }'
closure-default|native|7 3\n|--dialect dorrik 'BEGIN { g = 7; f = lambda(x = g) { return x }; print f.(), f.(3) }'
closure-in-function|native|12\n|--dialect dorrik 'function mk(k) { return lambda(x) { return x + k } } BEGIN { f = mk(7); print f.(5) }'
closure-nested|native|6\n|--dialect dorrik 'BEGIN { a = 1; f = lambda(x) { g = lambda(y) { return x + y + a }; return g.(x + 1) }; print f.(2) }'
struct-construct|native|2 a\n0 2\n|--dialect dorrik -f struct.dk
list-literal|any|3\n|--dialect dorrik 'BEGIN { l = [1, 2, 3]; print length(l) }'
postfix-at-2-53|any|9007199254740992\n|'BEGIN { x = 2^53; printf "%d\n", x++ }'
huge-literal-argument|native|123456789012345678 123456789012345678\n|'function c(v) { return v "" } BEGIN { x = 123456789012345678; print c(123456789012345678), x }'
recursive-tail-call|native|7 pong\n|'function count(n) { if (n > 0) return count(n - 1); return 7 } function ping(n) { if (n > 0) return pong(n - 1); return "ping" } function pong(n) { if (n > 0) return ping(n - 1); return "pong" } BEGIN { print count(1000000), ping(1000001) }'
static-in-lambda|native|11 12 4 6\n|--dialect dorrik 'BEGIN { g = lambda(n) { static c = 10; c++; return c }; k = lambda(n) { static s = 3; s += n; return s }; print g(1), g(1), k(1), k(2) }'
too-many-args|refused|1\n|'function f(a) { return a } BEGIN { print f(1, 2) }'
extern-arity|native|before\nf1 f2 |--dialect dorrik 'extern abs(cint) -> cint { kind = header header = "stdlib.h" } function f(x) { printf "f%s ", x; return x } BEGIN { print "before"; print abs(f(1), f(2)); print "after" }'
mutual-tail-calls-boxed|native|x-y 6 q\n|--dialect dorrik 'function p(a, b, k) { if (k > 0) return q(b, a, k - 1); return a "-" b } function q(a, b, k) { if (a == "zz") return "q"; return p(b, a, k) } BEGIN { print p("x", "y", 100001), length(p("abc", "de", 4)), q("zz", 1, 1) }'
mutual-tail-calls-out-of-group|native|1\n|'function f(n) { if (n > 0) return g(n - 1); return h(n) } function g(n) { return f(n) } function h(n) { if (n < -3) return 1; return 1 + f(n - 1) } BEGIN { print f(3) - 4 }'
lambda-default-reads-local|refused|\n|--dialect dorrik 'function mk(k) { return lambda(x = k) { return x } } BEGIN { f = mk(7); print f.() }'
self-append-as-value|native|ys ys\n|--dialect dorrik 'function f() { a[1] = "E"; return "s" } BEGIN { a[1] = "y"; print (a[1] = a[1] f()), a[1] }'
self-append-array-parameter|native|y..\n|'function m(arr) { arr[1] = arr[1] "M"; return "." } function loc(   b, i) { b[1] = "y"; for (i = 0; i < 2; i++) b[1] = b[1] m(b); return b[1] } BEGIN { print loc() }'
self-append-environ|native|en\n|'function en() { ENVIRON["QQ"] = "F"; return "n" } BEGIN { ENVIRON["QQ"] = "e"; ENVIRON["QQ"] = ENVIRON["QQ"] en(); print ENVIRON["QQ"] }'
self-append-dict|native|yd\n|--dialect dorrik 'function dd(alias x: Dict[str, str]) { x["k"] = "D"; return "d" } BEGIN { let d: Dict[str, str] = {"k": "y"}; d["k"] = d["k"] dd(d); print d["k"] }'
self-append-list|native|yl z\n|--dialect dorrik 'function ll(alias x: List[str]) { x[0] = "L"; return "l" } BEGIN { let l: List[str] = ["y", "z"]; l[0] = l[0] ll(l); print l[0], l[1] }'
self-append-storing-pieces|native|yz\np1 q 2\n|'BEGIN { a[1] = "y"; a[1] = a[1] (a[1] = "z"); print a[1]; k = 1; a[1] = "p"; a[2] = "q"; a[k] = a[k] (k++); print a[1], a[2], k }'
self-append-dict-key-the-callee-changes|native|yd w\n|--dialect dorrik 'function dd(alias x: Dict[str, str]) { x["k"] = "D"; k = "j"; return "d" } BEGIN { k = "k"; let d: Dict[str, str] = {"k": "y", "j": "w"}; d[k] = d[k] dd(d); print d["k"], d["j"] }'
CASES
# Native functions that call each other in tail position run in constant
# stack: a hundred million calls, far more than the program's stack holds
# frames for.
for cc in $(row_compilers); do
    command -v "$cc" >/dev/null 2>&1 || continue
    export XDG_CACHE_HOME="$work/cache-$cc"
    : >"$OMBRIX_AOT_LOG"
    got=$(OMBRIX_AOT_FORCE=1 OMBRIX_AOT_CC=$cc "$BIN/ombrix" 'function ev(n) { if (n == 0) return 1; return od(n - 1) }
function od(n) { if (n == 0) return 0; return ev(n - 1) }
BEGIN { print ev(100000000), od(100000001) }' 2>&1)
    expect "$cc mutual tail calls, 10^8 deep" "1 1" "$got"
    case $(last_outcome) in built | cached) ;; *) fail "$cc mutual tail calls: $(cat "$OMBRIX_AOT_LOG")" ;; esac
done
# The refusals' messages, as --emit-c prints them.
for row in \
    "more arguments than parameters in call to f|function f(a) { return a } BEGIN { print f(1, 2) }" \
    "lambda default reads enclosing local 'k': interp-only for now; run with --interp|function mk(k) { return lambda(x = k) { return x } } BEGIN { f = mk(7); print f.() }"; do
    msg=${row%%|*}
    prog=${row#*|}
    "$BIN/ombrix" --dialect dorrik --emit-c "$prog" >emit.out 2>emit.err
    expect "--emit-c status for: $msg" 2 $?
    expect "--emit-c message" "ombrix: --emit-c: $msg" "$(cat emit.err)"
done
finish
