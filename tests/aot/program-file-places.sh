# A program file names itself by its absolute path in the native build (a
# hatched child re-reads it): run again from the same place it is found in
# the cache; run from another directory, the build still finds the file,
# and the same absolute path gives the same executable.
. "$(dirname "$0")/common.sh"
mkdir src elsewhere
cat >src/hp.drk <<'P'
function f(x) { print x * 2 }
{ h = hatch f($1); print "r=[" recv(h) "]" }
P
echo 21 >in
want="r=[42]"
export PATH="$BIN:$PATH"
expect "first run" "$want" "$(cd src && "$BIN/ombrix" -f hp.drk ../in 2>../err)"
need_native
expect "stderr" "" "$(cat err)"
expect "again from the same place" "$want" "$(cd src && "$BIN/ombrix" -f hp.drk ../in 2>../err)"
expect "second offer" cached "$(last_outcome)"
expect "executables" 1 "$(count '\.bin$')"
expect "from another directory" "$want" \
    "$(cd elsewhere && "$BIN/ombrix" -f ../src/hp.drk ../in 2>../err)"
expect "stderr" "" "$(cat err)"
expect "by the absolute name" "$want" "$("$BIN/ombrix" -f "$(pwd -P)/src/hp.drk" in 2>err)"
expect "stderr" "" "$(cat err)"
case $(last_outcome) in built | cached) ;; *) fail "not native: $(tail -1 "$OMBRIX_AOT_LOG")" ;; esac
expect "executables (one per absolute name)" 2 "$(count '\.bin$')"
finish
