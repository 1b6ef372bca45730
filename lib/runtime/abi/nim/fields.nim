## Record fields of compiled programs: the runtime's split record. The
## record loop's record is the runtime's own, so the main input, NF and the
## field texts are the interpreter's.
import "value"

type
  RecordFields* = object
    p: pointer
    owned: bool
  AwkFieldError* = object of CatchableError

proc ombrix_nrec_new(): pointer {.importc, cdecl.}
proc ombrix_nrec_free(rf: pointer) {.importc, cdecl.}
proc ombrix_nrec_current(): pointer {.importc, cdecl.}
proc ombrix_nrec_split(rf: pointer, p: cstring, n: clong, fs: cstring, fsn: clong,
                       para, strict: cint) {.importc, cdecl.}
proc ombrix_nrec_nf(rf: pointer): clong {.importc, cdecl.}
proc ombrix_nrec_field(rf: pointer, i: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nrec_text(rf: pointer): NStr {.importc, cdecl.}
proc ombrix_nrec_span(rf: pointer, i: clong, span: ptr NStr): cint {.importc, cdecl.}
proc ombrix_nrec_set_nf(rf: pointer, n: clong) {.importc, cdecl.}
proc ombrix_set_strict_single_char_rs(on: cint) {.importc, cdecl.}
proc ombrix_set_strict_paragraph_newline_split(on: cint) {.importc, cdecl.}

proc `=destroy`*(rf: var RecordFields) =
  if rf.owned and rf.p != nil: ombrix_nrec_free(rf.p)
proc `=copy`*(dst: var RecordFields, src: RecordFields) {.error.}

template cptr(s: string): cstring =
  (if s.len == 0: cstring("") else: cast[cstring](unsafeAddr s[0]))

proc newRecordFields*(): RecordFields =
  ## A split record of its own (split, getline into a variable, tests).
  RecordFields(p: ombrix_nrec_new(), owned: true)
proc currentRecordFields*(): RecordFields =
  ## The main input's record, which the runtime's record loop fills.
  RecordFields(p: ombrix_nrec_current(), owned: false)

proc splitRecord*(rf: var RecordFields, text: string, fs: string, paragraph: bool,
                  strictParagraph: bool) =
  if rf.p == nil: rf = newRecordFields()
  ombrix_nrec_split(rf.p, cptr(text), clong(text.len), cptr(fs), clong(fs.len),
                    cint(paragraph), cint(strictParagraph))
proc splitRecordSwap*(rf: var RecordFields, buf: var string, fs: string, paragraph: bool,
                      strictParagraph: bool) =
  splitRecord(rf, buf, fs, paragraph, strictParagraph)
proc getNF*(rf: RecordFields): int =
  if rf.p == nil: 0 else: int(ombrix_nrec_nf(rf.p))
proc setNF*(rf: var RecordFields, n: int) =
  if rf.p != nil: ombrix_nrec_set_nf(rf.p, clong(max(n, 0)))
proc getField*(rf: RecordFields, i: int): AwkValue =
  if rf.p == nil or i < 0: return newAwkValue("")
  ombrix_nrec_field(rf.p, clong(i), addr result)
proc getRecordText*(rf: RecordFields): string =
  if rf.p == nil: "" else: $ombrix_nrec_text(rf.p)
proc fieldSpan*(rf: RecordFields, i: int, p: var pointer, n: var int): bool =
  if rf.p == nil: return false
  var s: NStr
  if ombrix_nrec_span(rf.p, clong(i), addr s) == 0: return false
  p = cast[pointer](s.p)
  n = int(s.n)
  true

var gStrictSingleCharRs*: bool
  ## The POSIX editions' single-byte RS rule; the prelude sets it and the
  ## first hand-over of the specials passes it to the runtime.

proc applyDialectSwitches*(strictParagraph: bool) =
  ombrix_set_strict_single_char_rs(cint(gStrictSingleCharRs))
  ombrix_set_strict_paragraph_newline_split(cint(strictParagraph))

# The main input's record, where the record loop and every field store work.
proc ombrix_nrec_store_record(p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_nrec_store_field(i: clong, v: pointer) {.importc, cdecl.}
proc ombrix_nrec_store_nf(n: clong) {.importc, cdecl.}
proc ombrix_nrec_current_text(): NStr {.importc, cdecl.}
proc ombrix_nrec_current_field(i: clong, dst: pointer) {.importc, cdecl.}
proc ombrix_nrec_print_current() {.importc, cdecl.}
proc ombrix_nrec_set_counts(nr, fnr: cdouble) {.importc, cdecl.}

proc storeRecord*(text: string) = ombrix_nrec_store_record(cptr(text), clong(text.len))
proc storeField*(i: int, v: AwkValue) = ombrix_nrec_store_field(clong(i), unsafeAddr v)
proc storeNF*(n: int) = ombrix_nrec_store_nf(clong(n))
proc currentRecordText*(): string = $ombrix_nrec_current_text()
proc currentField*(i: int): AwkValue = ombrix_nrec_current_field(clong(i), addr result)
proc printCurrentRecord*() =
  ## $0 and ORS through the runtime's writer.
  ombrix_nrec_print_current()
proc setRecordCounts*(nr, fnr: float64) = ombrix_nrec_set_counts(nr, fnr)

# Fields by a number's value, as expressions and stores name them.
proc ombrix_nb_field_get(i: cdouble, dst: pointer) {.importc, cdecl.}
proc ombrix_nb_field_set(i: cdouble, v: pointer) {.importc, cdecl.}
proc ombrix_nb_nf(): cdouble {.importc, cdecl.}
proc ombrix_nb_set_nf(n: cdouble) {.importc, cdecl.}

proc awkFieldAt*(i: float64): AwkValue =
  ## $i: NaN or a number outside int64 names no field (the runtime's error).
  ombrix_nb_field_get(i, addr result)
proc awkFieldStore*(i: float64, v: AwkValue) =
  ## $i = v, the number saturating; $0 is split anew.
  ombrix_nb_field_set(i, unsafeAddr v)
proc ombrix_nb_field_num(i: cdouble): cdouble {.importc, cdecl.}
proc ombrix_nb_field_key(i: cdouble): NStr {.importc, cdecl.}
proc awkFieldNumAt*(i: float64): float64 =
  ## toNum($i) without boxing the field.
  ombrix_nb_field_num(i)
proc awkFieldKeyAt*(i: float64): string =
  ## $i's text as a subscript under CONVFMT.
  syncConvfmt()
  $ombrix_nb_field_key(i)
proc awkNF*(): float64 = ombrix_nb_nf()
proc awkStoreNF*(n: float64) = ombrix_nb_set_nf(n)
