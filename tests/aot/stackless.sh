# Coop programs in native runs: a stackless unit is built once and then
# found in the cache, --no-stackless keeps the program interpreted, and the
# programs the back end refuses run interpreted with the interpreter's output.
. "$(dirname "$0")/common.sh"
D() { "$BIN/ombrix" --dialect dorrik "$@"; }
cat >pingpong.dk <<'PROG'
function pong(ping, pong) {
  for (i = 0; i < 3; i++) {
    x = recv(ping)
    print "pong", x
    send(pong, x + 1)
  }
}
BEGIN {
  p = Channel(); q = Channel()
  hatch coop pong(p, q)
  v = 0
  for (k = 0; k < 3; k++) {
    send(p, v)
    v = recv(q)
    print "ping", v
  }
}
PROG
want=$(D --interp -f pingpong.dk)
expect "interpreted" "$(printf 'pong 0\nping 1\npong 1\nping 2\npong 2\nping 3')" "$want"
expect "first run" "$want" "$(OMBRIX_AOT_FORCE=1 D -f pingpong.dk)"
expect "first offer" built "$(last_outcome)"
expect "second run" "$want" "$(OMBRIX_AOT_FORCE=1 D -f pingpong.dk)"
expect "second offer" cached "$(last_outcome)"
expect "--no-stackless run" "$want" "$(OMBRIX_AOT_FORCE=1 D --no-stackless -f pingpong.dk)"
expect "--no-stackless offer" refused "$(last_outcome)"

# Refused by the stackless back end: a user function called in a hatchling.
cat >down.dk <<'PROG'
function down(n) { return n ? down(n - 1) + 1 : 0 }
function p(c, n) { send(c, down(n)) }
BEGIN { c = Channel(); hatch coop p(c, @N@); print recv(c) }
PROG
for n in 5000 100000; do
    sed "s/@N@/$n/" down.dk >d$n.dk
    D --interp -f d$n.dk >want.out 2>want.err
    echo "status $?" >>want.out
    OMBRIX_AOT_FORCE=1 D -f d$n.dk >got.out 2>got.err
    echo "status $?" >>got.out
    drop_asan_notes want.err got.err
    expect "down($n) stdout" "$(cat want.out)" "$(cat got.out)"
    expect "down($n) stderr" "$(cat want.err)" "$(cat got.err)"
    expect "down($n) offer" refused "$(last_outcome)"
    cp got.out got$n.out
    cp got.err got$n.err
done
expect "down(5000)" "$(printf '5000\nstatus 0')" "$(cat got5000.out)"
expect "down(100000)" "ombrix: function calls nested too deeply (stack overflow)" "$(cat got100000.err)"
expect "down(100000) status" "status 2" "$(cat got100000.out)"
finish
