#!/bin/sh
# The differential set shared with the C back end (tests/aot/differential),
# each program built with --compile in a private directory: what builds must
# print what --interp prints, byte for byte, with the same errors and status.
# A program the generator refuses is counted; skips (77) while none builds.
# differential.sh BINDIR NIMCACHE
bin=$1 cache=$2
O=$bin/ombrix
set_dir=$(cd "$(dirname "$0")/../aot/differential" && pwd)
work=$(mktemp -d) || exit 99
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 99
built=0 refused=0 fail=0
for prog in "$set_dir"/*.awk; do
    name=$(basename "$prog" .awk)
    if ! "$O" --compile --nimcache "$cache" -f "$prog" -o "$work/$name" 2>build.err; then
        if grep -q '^ombrix: codegen error: ' build.err; then
            refused=$((refused + 1))
            continue
        fi
        echo "$name: the build failed: $(head -5 build.err)"
        fail=1
        continue
    fi
    built=$((built + 1))
    "$O" --interp -f "$prog" "$set_dir/input" >want.out 2>want.err
    want=$?
    "$work/$name" "$set_dir/input" >got.out 2>got.err
    got=$?
    cmp -s want.out got.out || { echo "$name: stdout differs:"; diff want.out got.out | head -5; fail=1; }
    cmp -s want.err got.err || { echo "$name: stderr differs:"; diff want.err got.err | head -5; fail=1; }
    [ "$want" = "$got" ] || { echo "$name: status $got, want $want"; fail=1; }
done
echo "built $built, refused $refused"
[ "$fail" = 0 ] && [ "$built" = 0 ] && exit 77
exit $fail
