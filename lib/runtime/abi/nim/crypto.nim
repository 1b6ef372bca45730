## Digests and ciphers of compiled programs: the runtime's crypto module.
type OmbrixSha256Ctx* = object
  state: array[14, uint64]

import "value"
import "builtins"

proc rtCryptoSha256Hex*(v: AwkValue): AwkValue =
  ## The hex digest of the value's text, in one call.
  awkService("_crypto_sha256_hex", [v])

## The digest of a concatenation fed part by part into the runtime's
## streaming context, kept in the caller's frame: the parts' bytes in order,
## the whole text never built.
type Sha256State* = object
  ctx: OmbrixSha256Ctx
proc ombrix_sha256_stream_begin(ctx: pointer) {.importc, cdecl.}
proc ombrix_sha256_stream_feed(ctx: pointer, p: cstring, n: clong) {.importc, cdecl.}
proc ombrix_sha256_stream_feed_value(ctx: pointer, v: pointer) {.importc, cdecl.}
proc ombrix_sha256_stream_finish(ctx: pointer, dst: pointer) {.importc, cdecl.}
proc sha256Begin*(): Sha256State =
  ombrix_sha256_stream_begin(addr result.ctx)
proc sha256Feed*(s: var Sha256State, text: string) {.inline.} =
  if text.len > 0: ombrix_sha256_stream_feed(addr s.ctx, cstring(text), clong(text.len))
proc ombrixSha256FeedConv*(s: var Sha256State, v: AwkValue) {.inline.} =
  ## The value's own string in place, else its text under the current CONVFMT.
  syncConvfmt()
  ombrix_sha256_stream_feed_value(addr s.ctx, unsafeAddr v)
proc sha256HexFinish*(s: var Sha256State): string =
  ## The 64 lower-case hexadecimal digits.
  const digits = "0123456789abcdef"
  var raw: array[32, uint8]
  ombrix_sha256_stream_finish(addr s.ctx, addr raw[0])
  result = newString(64)
  for i in 0 ..< 32:
    result[2 * i] = digits[int(raw[i] shr 4)]
    result[2 * i + 1] = digits[int(raw[i] and 15)]

## Big numbers by int64 handle: the runtime's big-number layer.
proc c_bn_new*(x: int64): int64 {.importc: "ombrix_bn_new", cdecl.}
proc ombrix_bn_from_str(s: cstring): int64 {.importc, cdecl.}
proc c_bn_from_str*(s: cstring): int64 = ombrix_bn_from_str(s)
proc c_bn_free*(h: int64): int64 {.importc: "ombrix_bn_free", cdecl.}
proc c_bn_get_int64*(h: int64): int64 {.importc: "ombrix_bn_get_int64", cdecl.}
proc c_bn_copy*(dst, src: int64): int64 {.importc: "ombrix_bn_copy", cdecl.}
proc ombrix_bn_cmp(a, b: int64): int64 {.importc, cdecl.}
proc c_bn_cmp*(a, b: int64): int64 =
  ## A handle that is not live stops the run with the runtime's own report.
  result = ombrix_bn_cmp(a, b)
  if result == -2:
    result = int64(toNum(awkNative("bn_cmp", [newAwkValue(a), newAwkValue(b)])))
proc c_bn_set_int*(h, x: int64): int64 {.importc: "ombrix_bn_set_int", cdecl.}
proc c_bn_add_word*(h, w: int64): int64 {.importc: "ombrix_bn_add_word", cdecl.}
proc c_bn_sub_word*(h, w: int64): int64 {.importc: "ombrix_bn_sub_word", cdecl.}
proc c_bn_mul_word*(h, w: int64): int64 {.importc: "ombrix_bn_mul_word", cdecl.}
proc c_bn_div_word*(h, w: int64): int64 {.importc: "ombrix_bn_div_word", cdecl.}
proc c_bn_add*(r, a, b: int64): int64 {.importc: "ombrix_bn_add", cdecl.}
proc c_bn_sub*(r, a, b: int64): int64 {.importc: "ombrix_bn_sub", cdecl.}
proc c_bn_mul*(r, a, b: int64): int64 {.importc: "ombrix_bn_mul", cdecl.}
proc c_bn_exp_word*(r, a, w: int64): int64 {.importc: "ombrix_bn_exp_word", cdecl.}
proc c_bn_lshift*(r, a, n: int64): int64 {.importc: "ombrix_bn_lshift", cdecl.}
proc c_bn_div*(q, r, a, b: int64): int64 {.importc: "ombrix_bn_div", cdecl.}
proc rtBnToStr*(h: int64): string =
  ## The decimal text of the handle's number ("0" for one not live).
  toStr(awkNative("bn_to_str", [newAwkValue(h)]))
