# --emit-lib: the unit, header and description beside the -o base; a C host
# and a python3 ctypes caller call the library built with cc -shared; what
# an export prints reaches standard output by the shutdown; many calls keep
# memory flat.
. "$(dirname "$0")/common.sh"
cat >strs.drk <<'DRK'
export function greet(s: str): str { return "hi " s }
export function shout(s: str): str { printf "p"; return s "!" }
DRK
$D --emit-lib -o strs -f strs.drk || fail "emit-lib status"
for f in strs.c strs.h strs.abi.json; do [ -s "$f" ] || fail "no $f"; done
build_lib strs.c strs || finish
cat >host.c <<'C'
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include "strs.h"
int main(int argc, char** argv) {
  if (dorrik_strs_init() != 0) return 1;
  long n = argc > 1 ? atol(argv[1]) : 0;
  for (long i = 0; i < n; i++) {
    char* g = dorrik_greet("x");
    if (!g || strcmp(g, "hi x") != 0) return 3;
    dorrik_free(g);
  }
  char* g = dorrik_greet("x");
  char* s = dorrik_shout("y");
  printf("%s %s %s\n", g, s, dorrik_last_error());
  fflush(stdout);
  dorrik_free(g);
  dorrik_free(s);
  dorrik_strs_shutdown();
  return 0;
}
C
host_cc -std=c11 -Wall -Werror -o host host.c -L. -lstrs -Wl,-rpath,"$work" 2>cc.err || fail "host: $(head -3 cc.err)"
expect "C host" "hi x y! 
p" "$(./host | cat)"
cp strs.h hdr.cpp
g++ -Wall -Werror -fsyntax-only -x c++ hdr.cpp 2>cxx.err || fail "g++: $(head -3 cxx.err)"
expect "ctypes" "hi x y!
p" "$(host_python "$here/ctypes_caller.py" strs "greet x" "shout y" | cat)"
# A value table that grew with every call would pass the limit long before.
# A sanitizer reserves terabytes of shadow address space: no such limit holds.
if [ -n "$OMBRIX_TEST_SANITIZE" ]; then
    echo "skipped: 3000000 calls under ulimit -v 200000 ($OMBRIX_TEST_SANITIZE sanitizer build)"
else
    (ulimit -v 200000 && ./host 3000000 >/dev/null) || fail "3000000 calls under ulimit -v 200000"
fi
# The library of integer exports: int64 crosses exactly, past 2^53 too.
$D --emit-lib -o geo -f lib.drk 2>err || fail "geo: $(cat err)"
build_lib geo.c geo || finish
cat >ghost.c <<'C'
#include <stdio.h>
#include <inttypes.h>
#include "geo.h"
int main(void) {
  if (dorrik_geo_init() != 0) return 1;
  char* g = dorrik_greet("x");
  printf("%" PRId64 " %s %" PRId64 " %" PRId64 "\n", dorrik_add(2, 3), g, dorrik_geo_dist(3),
         dorrik_add(9007199254740993LL, 0));
  dorrik_free(g);
  dorrik_geo_shutdown();
  return 0;
}
C
host_cc -std=c11 -Wall -Werror -o ghost ghost.c -L. -lgeo -Wl,-rpath,"$work" 2>cc.err || fail "geo host: $(head -3 cc.err)"
expect "geo host" "5 hi x 6 9007199254740993" "$(./ghost | cat)"
expect "geo ctypes" "5 hi x 6 9007199254740993" \
    "$(host_python "$here/ctypes_caller.py" geo "add 2 3" "greet x" "geo.dist 3" "add 9007199254740993 0")"
# Narrower declared types and bool keep their C types; the extremes of
# int64 cross whole; an i8 result past its width traps as in --interp.
cat >ints.drk <<'DRK'
export function wrap(n: i8): i8 { return n + 1 }
export function above(n: int, m: int): bool { return n > m }
export function id(n: int): int { return n }
DRK
$D --emit-lib -o ints -f ints.drk 2>err || fail "ints: $(cat err)"
build_lib ints.c ints || finish
expect "ints ctypes" "6 1 0 -9223372036854775808 9223372036854775807" \
    "$(host_python "$here/ctypes_caller.py" ints "wrap 5" "above 9007199254740993 9007199254740992" "above 9007199254740992 9007199254740993" \
        "id -9223372036854775808" "id 9223372036854775807")"
host_python "$here/ctypes_caller.py" ints "wrap 127" >out 2>err
expect "i8 trap status" 2 $?
expect "i8 trap" "dorrik: ints.drk:1: integer overflow" "$(cat err)"
# A trap ends the host too, but what the host had written goes out first.
cat >ihost.c <<'C'
#include <stdio.h>
#include "ints.h"
int main(void) {
  if (dorrik_ints_init() != 0) return 1;
  printf("before %d\n", (int)dorrik_wrap(5));
  dorrik_wrap(127);
  printf("after\n");
  return 0;
}
C
host_cc -std=c11 -Wall -Werror -o ihost ihost.c -L. -lints -Wl,-rpath,"$work" 2>cc.err || fail "ints host: $(head -3 cc.err)"
./ihost >out 2>err
expect "ints host trap status" 2 $?
expect "ints host output" "before 6" "$(cat out)"
expect "ints host trap" "dorrik: ints.drk:1: integer overflow" "$(cat err)"
$D --emit-lib -o bad -f /dev/stdin <<'DRK' 2>err
export function f(x): int { return 1 }
DRK
expect "refusal status" 2 $?
expect "refusal" "ombrix: --emit-lib: export 'f': parameter 'x' has no C mapping (dyn)" "$(cat err)"
finish
