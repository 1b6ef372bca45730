// Literal formats compiled once. Each write costs only its conversions and
// the writes of its pieces; literal text is written as it stands.
#include "runtime/text/litfmt.hpp"

#include <cmath>
#include <stdexcept>

#include "runtime/text/io_output.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// A null handle means standard output. Empty text returns early, so it never reaches a stream.
void put(OutputHandle* f, std::string_view s) {
  if (s.empty()) return;
  if (f)
    writeRecord(f, s);
  else
    writeStdout(s);
}

}  // namespace

// Turns fmt into pieces that writeLitFmt replays in order. The result is usable only when ok is
// set, which happens after every part has been accepted.
LitFmt compileLitFmt(std::string_view fmt) {
  LitFmt lf;
  std::vector<FormatPart> parts;
  try {
    parts = parseFormat(fmt);
  } catch (const std::runtime_error&) {
    return lf;
  }
  for (const FormatPart& p : parts) {
    LitPiece piece;
    if (p.kind == fpLiteral) {
      piece.literalText = p.literal;
      lf.pieces.push_back(std::move(piece));
      continue;
    }
    char c = p.conv;
    // One star width or precision, or a conversion other than d, i, f and s, gives up the whole
    // format: ok stays false.
    if (p.widthIsStar || p.precIsStar || (c != 'd' && c != 'i' && c != 'f' && c != 's')) {
      lf.pieces.clear();
      return lf;
    }
    piece.isSpec = true;
    piece.conv = c == 'i' ? 'd' : c;
    piece.width = p.width == kNoWidth ? kNoWidth : clamp(p.width);
    piece.prec = p.hasPrec ? clamp(p.prec) : kNoWidth;
    // Width and precision stay out of the text as stars, to be passed at write time: "%-5.2d"
    // becomes "%-*.*lld", with 5 and 2 kept in the piece.
    if (piece.conv == 'd') {
      piece.cfmt = "%" + p.flags;
      if (p.width != kNoWidth) piece.cfmt += '*';
      if (p.hasPrec) piece.cfmt += ".*";
      piece.cfmt += "ll";
      piece.cfmt += c;
    } else {
      piece.cfmt = buildCFormat(p.flags, p.width, p.hasPrec, c);
    }
    lf.pieces.push_back(std::move(piece));
    ++lf.argCount;
  }
  lf.ok = true;
  return lf;
}

void writeLitFmt(OutputHandle* f, const LitFmt& lf, const AwkValue* args, size_t nargs) {
  size_t k = 0;
  for (const LitPiece& p : lf.pieces) {
    if (!p.isSpec) {
      put(f, p.literalText);
      continue;
    }
    // Checked as each conversion is reached, so the pieces before it are already written when this
    // throws. Surplus arguments are ignored.
    if (k >= nargs) throw AwkFormatError("not enough args in printf");
    const AwkValue& v = args[k++];
    switch (p.conv) {
      case 'f':
        put(f, formatOneFloat(p.cfmt, p.width, p.prec, toNum(v)).view());
        break;
      case 'd':
        if (uint64_t u; printfWideUnsigned(v, u))
          put(f, formatOneSpec(p.cfmt, v, p.width, p.prec).view());
        else
          put(f, formatOneInt(p.cfmt, printfIntArg(v, true), p.width, p.prec).view());
        break;
      default: {
        // The named Str keeps the bytes alive while the view is formatted.
        Str s = toStr(v);
        put(f, formatOneString(p.cfmt, s.view(), p.width, p.prec).view());
      }
    }
  }
}

// A string gives its first byte, a number the UTF-8 bytes of that code point.
void writeOneCharDirect(OutputHandle* f, const AwkValue& v) {
  if (classifiedIsString(v)) {
    Str s = toStr(v);
    if (!s.empty()) put(f, s.view().substr(0, 1));
    return;
  }
  double x = toNum(v);
  // The cast below is undefined for NaN and from 2^63 up, so these leave first, writing nothing.
  if (std::isnan(x) || std::fabs(x) >= 9223372036854775808.0) return;
  int64_t n = int64_t(x);
  // 1114111 is 0x10FFFF, the last Unicode code point. The cast truncates, so -0.5 passes as 0.
  if (n < 0 || n > 1114111) return;
  Utf8Bytes b = utf8Bytes(n);
  char buf[4];
  // The first byte to write sits in the lowest 8 bits: 233 is C3 A9, packed as 0xA9C3.
  for (int i = 0; i < b.count; ++i) buf[i] = char((b.bytes >> (8 * i)) & 0xFF);
  if (f)
    writeRecord(f, std::string_view(buf, size_t(b.count)));
  else
    writeStdout(std::string_view(buf, size_t(b.count)));
}

}  // namespace ombrix
