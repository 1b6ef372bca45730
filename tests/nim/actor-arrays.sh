#!/bin/sh
# Actors on worker threads built with --compile against --interp (output,
# errors and status alike): the arrays only an actor names (elements,
# delete, membership, for-in, split's target) are its thread's own, and a
# worker counts the records it is sent and sees ARGV[0] alone.
# actor-arrays.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
D='BEGIN { h = hatch thread Counter; send(h, "a"); print recv(h); send(h, "b"); print recv(h); send(h, "a"); print recv(h); Close(h) }'
check "" "" 'namespace Counter { { seen[$0]++; cache[$0] = 1; delete cache[$0]; n = 0; for (k in seen) n++; print $0 ":" seen[$0] ":" n } }
'"$D"
check "" "" 'namespace Counter { { seen[$0]++; print length(seen), ("b" in seen), NR, FNR, ARGC, ARGV[0] } END { m = split("p q", parts); print m, parts[2], NR } }
'"$D"
check "" "" 'function f() { return ARGV[0] "/" ARGC } BEGIN { print ARGV[0], ARGC; h = hatch thread f(); print recv(h) }'
exit $fail
