#!/bin/sh
# Nim units bind at load to the entries the running ombrix exports: one
# that needed anything else would not open. Builds a unit of each shape
# the Nim route emits (a loop unit, a record unit over fields, a unit the
# C emitter refuses), each by the JIT's own nim command line (a stand-in
# nim on PATH keeps the library it builds), and checks every undefined
# symbol of each against ombrix's dynamic symbols and the C library's
# (libc, libm, the dynamic loader). Without nim the check fails.
# usage: nim-unit-symbols.sh BINDIR
set -u
bin=$1
real=$(command -v nim) || { echo "nim-unit-symbols: nim is not installed" >&2; exit 1; }
command -v nm >/dev/null || { echo "nim-unit-symbols: nm is not installed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/nim-unit-symbols.XXXXXX") || exit 1
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir "$work/path" "$work/keep" "$work/tmp"
cat > "$work/path/nim" <<SH
#!/bin/sh
"$real" "\$@" || exit \$?
for a; do
  case \$a in -o:*) cp "\${a#-o:}" "$work/keep/\$(basename "\${a#-o:}" .so).\$\$.so" ;; esac
done
SH
chmod +x "$work/path/nim"

unset OMBRIX_JIT OMBRIX_NO_AUTOJIT OMBRIX_NO_PROMOTE OMBRIX_JIT_DEBUG OMBRIX_JIT_CC OMBRIX_JIT_LOG \
  OMBRIX_JIT_C OMBRIX_JIT_MIN_RECORDS DORRIK_JIT DORRIK_JIT_EAGER DORRIK_JIT_C DORRIK_JIT_DEBUG
export OMBRIX_NO_AUTOAOT=1 OMBRIX_JIT=1 OMBRIX_JIT_EAGER=1 OMBRIX_JIT_VERBOSE=1
export PATH="$work/path:$PATH" TMPDIR="$work/tmp"
fail=0
# shape name, then the run; each must load exactly one unit.
unit() {
  name=$1
  shift
  rm -f "$work/keep"/*.so
  "$@" > "$work/out" 2> "$work/err"
  loaded=$(grep -c '^\[JIT\] Successfully loaded ombrixJitEntry from ' "$work/err")
  set -- "$work/keep"/*.so
  if [ "$loaded" != 1 ] || [ ! -f "$1" ]; then
    echo "nim-unit-symbols: $name: no unit was built and loaded" >&2
    cat "$work/err" >&2
    fail=1
    return
  fi
  cp "$1" "$work/$name.so"
}
unit loop env OMBRIX_JIT_C=0 "$bin/ombrix" --interp \
  'BEGIN { x = 0.5; while (x < 300000) { s += x * 2 - (x > 9 ? 1 : 0); x += 1.25 } print s, x }'
seq 1 20000 > "$work/in"
unit record "$bin/ombrix" --interp '{ s += $1; t += sqrt($1) + NF } END { print s, t }' "$work/in"
unit fallback "$bin/ombrix" --interp '{ s += (t += 2) } END { print s, t }' "$work/in"

# What may resolve a unit's symbols.
provides() {
  nm -D --defined-only "$1" | awk 'NF >= 3 { sub(/@.*/, "", $3); print $3 }'
}
{
  provides "$bin/ombrix"
  for lib in libc.so.6 libm.so.6; do
    path=$(ldd "$bin/ombrix" | awk -v l="$lib" '$1 == l { print $3 }')
    [ -n "$path" ] || path=$(cc -print-file-name="$lib")
    provides "$path"
  done
  provides "$(ldd "$bin/ombrix" | awk '/ld-linux/ { print ($3 ? $3 : $1) }' | sed 's/ .*//')"
} | sort -u > "$work/provided"

for so in "$work"/loop.so "$work"/record.so "$work"/fallback.so; do
  [ -f "$so" ] || continue
  nm -D --undefined-only "$so" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' | sort -u > "$work/needed"
  n=$(wc -l < "$work/needed")
  [ "$n" -gt 0 ] || { echo "nim-unit-symbols: $(basename "$so"): no undefined symbol read" >&2; fail=1; }
  missing=$(comm -23 "$work/needed" "$work/provided")
  if [ -n "$missing" ]; then
    echo "nim-unit-symbols: $(basename "$so" .so) unit needs symbols nothing exports:" >&2
    echo "$missing" | sed 's/^/  /' >&2
    fail=1
  else
    echo "$(basename "$so" .so): $n undefined symbols, all exported"
  fi
done
exit $fail
