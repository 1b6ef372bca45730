# A native build links a program whose stack is not executable, with each
# compiler and with the linkers a build may take: tcc's objects carry no
# stack note, so cc links them with one.
. "$(dirname "$0")/common.sh"
command -v readelf >/dev/null 2>&1 || { echo "skipped: no readelf"; exit 77; }
for cc in $(row_compilers); do
    command -v "$cc" >/dev/null 2>&1 || continue
    for ld in default bfd lld mold; do
        case $ld in lld | mold) command -v "ld.$ld" >/dev/null 2>&1 || continue ;; esac
        rm -rf "$aot"; : >"$OMBRIX_AOT_LOG"
        got=$(OMBRIX_AOT_CC=$cc OMBRIX_LINKER=$([ "$ld" = default ] || echo "$ld") "$BIN/ombrix" "$SUM" n6 2>err)
        expect "$cc/$ld: output" 21 "$got"
        [ "$(last_outcome)" = built ] || { fail "$cc/$ld: not built: $(tail -1 "$OMBRIX_AOT_LOG")"; continue; }
        for exe in "$aot"/*.bin; do
            stack=$(readelf -lW "$exe" | grep GNU_STACK)
            [ -n "$stack" ] || { fail "$cc/$ld: no GNU_STACK header"; continue; }
            case $stack in *RWE*) fail "$cc/$ld: executable stack: $stack" ;; esac
        done
    done
done
finish
