## Streams of compiled programs: the runtime's locked tables of open files
## and commands, and the main input's record loop.
import "value"

proc ombrix_close_all_outputs() {.importc, cdecl.}
proc ombrix_next_record(): cint {.importc, cdecl.}
proc ombrix_set_fs_n(t: NStr) {.importc, cdecl.}
proc ombrix_set_rs_n(t: NStr) {.importc, cdecl.}
proc ombrix_set_ofs_n(t: NStr) {.importc, cdecl.}
proc ombrix_set_ors_n(t: NStr) {.importc, cdecl.}
proc ombrix_set_subsep_n(t: NStr) {.importc, cdecl.}
proc ombrix_set_ofmt_n(t: NStr) {.importc, cdecl.}
proc ombrix_set_argc(x: cdouble) {.importc, cdecl.}
proc ombrix_nr(): cdouble {.importc, cdecl.}
proc ombrix_fnr(): cdouble {.importc, cdecl.}
proc ombrix_filename(): cstring {.importc, cdecl.}

proc ombrixCloseStreams*() =
  ## Flushes standard output and closes every redirection (the runtime's
  ## shutdown closes the input sources).
  ombrix_close_all_outputs()

type SpecialTexts* = object
  ## The texts last handed to the runtime, so a record read passes only changes.
  fs, rs, ofs, ors, subsep, ofmt: string
  argc: float64
  started*: bool

proc syncText(last: var string, now: string, setter: proc (t: NStr) {.cdecl.},
              force: bool) =
  # With the length: a NUL byte in the text is kept.
  if force or last != now:
    last = now
    setter(NStr(p: cstring(last), n: clong(last.len)))

proc syncSpecials*(st: var SpecialTexts, fs, rs, ofs, ors, subsep, convfmt, ofmt: string,
                   argc: float64) =
  ## Hands the program's special variables to the runtime's one state.
  let force = not st.started
  st.started = true
  syncText(st.fs, fs, ombrix_set_fs_n, force)
  syncText(st.rs, rs, ombrix_set_rs_n, force)
  syncText(st.ofs, ofs, ombrix_set_ofs_n, force)
  syncText(st.ors, ors, ombrix_set_ors_n, force)
  syncText(st.subsep, subsep, ombrix_set_subsep_n, force)
  sendConvfmt(convfmt)
  syncText(st.ofmt, ofmt, ombrix_set_ofmt_n, force)
  if force or st.argc != argc:
    st.argc = argc
    ombrix_set_argc(argc)

proc syncInput*(st: var SpecialTexts, fs, rs: string, argc: float64) {.inline.} =
  ## What a record read needs, once the whole set was handed over.
  syncText(st.fs, fs, ombrix_set_fs_n, false)
  syncText(st.rs, rs, ombrix_set_rs_n, false)
  if st.argc != argc:
    st.argc = argc
    ombrix_set_argc(argc)

proc syncOutput*(st: var SpecialTexts, ors: string) {.inline.} =
  ## What printing the record needs.
  syncText(st.ors, ors, ombrix_set_ors_n, false)

proc readMainRecord*(): bool =
  ## The next record of the main input (ARGV's files, else standard input).
  ombrix_next_record() != 0
proc mainNR*(): float64 = ombrix_nr()
proc mainFNR*(): float64 = ombrix_fnr()
proc mainFilename*(): string =
  let c = ombrix_filename()
  if c == nil: "" else: $c

proc ombrix_bi_close(name: cstring): cdouble {.importc, cdecl.}
proc closeStream*(name: string): int =
  ## close(name) on the runtime's table of files and commands.
  int(ombrix_bi_close(cstring(name)))

proc ombrix_next_file() {.importc, cdecl.}
proc ombrix_argc(): cdouble {.importc, cdecl.}
proc ombrix_nthr_apply_velk() {.importc, cdecl.}
proc strlen(s: cstring): csize_t {.importc, header: "<string.h>".}
proc memcmp(a, b: pointer, n: csize_t): cint {.importc, header: "<string.h>".}

proc nextMainFile*() =
  ## nextfile: the current input source closed; the next read opens the next.
  ombrix_next_file()
proc runtimeArgc*(): float64 = ombrix_argc()
proc applyVelkAssignments*() = ombrix_nthr_apply_velk()
proc sameAsMainFilename*(s: string): bool =
  ## Whether FILENAME is unchanged, without building a string per record.
  let c = ombrix_filename()
  # A failure the runtime holds (reported at its next step) leaves no name.
  if c == nil: return s.len == 0
  let n = strlen(c)
  int(n) == s.len and (n == 0 or memcmp(unsafeAddr s[0], c, n) == 0)

proc ombrix_nb_redir_write(kind: cint, t: cstring, tn: clong, p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nb_getline(mode: cint, src: pointer, dst: pointer): cdouble {.importc, cdecl.}

template cptrIo(s: string): cstring =
  (if s.len == 0: cstring("") else: cast[cstring](unsafeAddr s[0]))

proc awkRedirWrite*(kind: int, target, text: string) =
  ## print and printf to "> file" (1), ">> file" (2) or "| command" (3).
  ombrix_nb_redir_write(cint(kind), cptrIo(target), clong(target.len), cptrIo(text),
                        clong(text.len))
proc awkGetlineInto*(mode: int, src: AwkValue, dst: var AwkValue): float64 =
  ## getline var: mode 0 the main input, 1 a file, 2 a command.
  ombrix_nb_getline(cint(mode), unsafeAddr src, addr dst)
proc awkGetlineRecord*(mode: int, src: AwkValue): float64 =
  ## getline into $0.
  ombrix_nb_getline(cint(mode), unsafeAddr src, nil)
proc ombrix_nb_stderr(p: cstring, n: clong) {.importc, cdecl.}
proc awkStderrLine*(text: string) =
  ## The text and a newline on standard error.
  ombrix_nb_stderr(cptrIo(text), clong(text.len))
