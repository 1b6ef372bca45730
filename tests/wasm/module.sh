# The build itself: the guarded .c output, a module run under node's WASI,
# the stand-alone bundle and its build script, the freestanding target's
# macro, and the default output name.
. "$(dirname "$0")/common.sh"
"$BIN/ombrix" --target wasm32-wasi -o app.c -f cnt.awk
expect ".c status" 0 $?
expect ".c head" "#ifndef OMBRIX_WASI
#define OMBRIX_WASI 1
#endif" "$(head -3 app.c)"
"$BIN/ombrix" --target wasm32-wasi -o cnt.wasm -f cnt.awk || fail "cnt.wasm status"
expect "cnt" 6 "$(run_wasi cnt.wasm <n6)"
# No compiler wanted: the bundle and its script, which builds the module.
OMBRIX_NO_WASI_SDK=yes "$BIN/ombrix" --target wasm32-wasi -o b.wasm -f cnt.awk 2>err
expect "bundle status" 0 $?
expect "bundle message" "ombrix: no WASI sysroot detected on PATH; emitted standalone C bundle 'b.wasm.c' and build script 'b.wasm.build.sh'" "$(cat err)"
[ -x b.wasm.build.sh ] || fail "the script is not executable"
WASI_CC='clang --target=wasm32-wasi' ./b.wasm.build.sh 2>build.err || fail "script: $(head -3 build.err)"
expect "bundle cnt" 6 "$(run_wasi b.wasm <n6)"
# The freestanding target: its own guard macro, the same module.
"$BIN/ombrix" --target wasm32-freestanding -o free.c -f cnt.awk
expect "freestanding .c status" 0 $?
expect "freestanding .c head" "#ifndef OMBRIX_WASM_FREESTANDING
#define OMBRIX_WASM_FREESTANDING 1
#endif" "$(head -3 free.c)"
"$BIN/ombrix" --target wasm32-freestanding -o free.wasm -f cnt.awk || fail "free.wasm status"
expect "freestanding cnt" 6 "$(run_wasi free.wasm <n6)"
echo 'BEGIN { print "a"; exit 3 } END { print "end" }' >ex.awk
"$BIN/ombrix" --target wasm32-freestanding -o ex.wasm -f ex.awk || fail "ex.wasm status"
expect "freestanding exit" "a
end
status 3" "$(run_wasi ex.wasm </dev/null; echo "status $?")"
OMBRIX_NO_WASI_SDK=yes "$BIN/ombrix" --target wasm32-freestanding -o fb.wasm -f cnt.awk 2>/dev/null
expect "freestanding bundle" "/* Standalone OMBrix WASM C bundle (wasm32-freestanding) */
#ifndef OMBRIX_WASM_FREESTANDING" "$(head -2 fb.wasm.c)"
WASI_CC='clang --target=wasm32-wasi' ./fb.wasm.build.sh 2>build.err || fail "freestanding script: $(head -3 build.err)"
expect "freestanding bundle cnt" 6 "$(run_wasi fb.wasm <n6)"
# The default output name: the program file's name with .wasm.
rm -f cnt.wasm
"$BIN/ombrix" --target wasm32-wasi -f cnt.awk && [ -f cnt.wasm ] || fail "default output name"
finish
