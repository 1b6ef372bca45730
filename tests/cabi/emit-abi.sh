# --emit-abi: the description read by python3's json, the header compiled
# by cc and g++, and each refusal with its text and status 2.
. "$(dirname "$0")/common.sh"
$D --emit-abi -f lib.drk >out 2>err
expect "status" 0 $?
expect "first line" "==> lib.abi.json <==" "$(head -1 out)"
awk '/^==> lib.h <==$/ { h = 1; next } /^==> / { next } { print > (h ? "lib.h" : "lib.abi.json") }' out
grep -qx '==> lib.h <==' out || fail "no header part"
got=$(python3 -c '
import json, sys
d = json.load(open("lib.abi.json"))
f = d["functions"]
print(" ".join(x["c"] for x in f))
print(" ".join(str(x["fallible"]).lower() for x in f))
print(f[1]["params"][0]["ownership"], d["lifecycle"]["init"], d["abi"], d["lib"])
') || fail "python3 json: $got"
expect "json" "dorrik_add dorrik_greet dorrik_geo_dist
false true false
borrow dorrik_lib_init 1 lib" "$got"
grep -qxF 'extern int64_t dorrik_add(int64_t a, int64_t b);' lib.h || fail "add prototype"
grep -qxF 'extern char* dorrik_greet(const char* s);' lib.h || fail "greet prototype"
printf '#include "lib.h"\n' >inc.c
cc -std=c11 -Wall -Werror -fsyntax-only inc.c 2>cc.err || fail "cc: $(head -3 cc.err)"
cp inc.c inc.cpp
g++ -Wall -Werror -fsyntax-only inc.cpp 2>cxx.err || fail "g++: $(head -3 cxx.err)"
# -o names the files and the library.
$D --emit-abi -o out/my-lib.h -f lib.drk 2>err && fail "no directory, yet status 0"
expect "write failure" "ombrix: --emit-abi: can't write 'out/my-lib': Not a directory" "$(cat err)"
mkdir out2
$D --emit-abi -o out2/my-lib.h -f lib.drk || fail "-o status"
grep -q '"init": "dorrik_my_lib_init"' out2/my-lib.abi.json || fail "-o json"
grep -qxF '#ifndef DORRIK_MY_LIB_H' out2/my-lib.h || fail "-o guard"
# Refusals: program, then the message after "ombrix: --emit-abi: ".
while IFS='	' read -r prog want; do
    $D --emit-abi "$prog" >/dev/null 2>err
    st=$?
    expect "status of $prog" 2 "$st"
    expect "message of $prog" "ombrix: --emit-abi: $want" "$(cat err)"
done <<'CASES'
export function f(x): int { return 1 }	export 'f': parameter 'x' has no C mapping (dyn)
export function f(x: byte): int { return 1 }	export 'f': parameter 'x' has no C mapping (byte)
export function f(a: int, b): int { return 1 }	export 'f': parameter 'b' has no C mapping (dyn)
export function f(x: int) { return 1 }	export 'f': return type has no C mapping (dyn)
export function f(inout a: List[int]): int { return 1 }	export 'f': parameter 'a' is an array or reference parameter, which has no C mapping
namespace geo { export function dist(a: int): int { return a } } export function geo_dist(a: int): int { return 1 }	export 'geo_dist': C symbol 'dorrik_geo_dist' collides with export 'geo.dist'
CASES
finish
