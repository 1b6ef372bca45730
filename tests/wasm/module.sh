# The build itself: the guarded .c output, a module run under node's WASI,
# the stand-alone bundle and its build script, and the default output name.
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
# The default output name: the program file's name with .wasm.
rm -f cnt.wasm
"$BIN/ombrix" --target wasm32-wasi -f cnt.awk && [ -f cnt.wasm ] || fail "default output name"
finish
