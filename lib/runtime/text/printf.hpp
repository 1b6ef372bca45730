// The printf engine: AWK format strings parsed into pieces and applied to
// values conversion by conversion (`sprintf`, `printf`, CONVFMT/OFMT number
// text). Numbers go through the C library in the "C" locale; `%s` and `%c`
// are written here so that strings keep their NUL bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// A malformed format or a missing argument.
class AwkFormatError : public std::runtime_error {
 public:
  explicit AwkFormatError(const std::string& msg) : std::runtime_error(msg) {}
  static constexpr const char* kName = "AwkFormatError";
};

enum FormatPartKind : uint8_t { fpLiteral, fpSpec };
const char* formatPartKindName(FormatPartKind k) noexcept;

// Width and precision value meaning "none written".
constexpr int64_t kNoWidth = INT64_MIN;

struct FormatPart {
  FormatPartKind kind = fpLiteral;
  std::string literal;  // fpLiteral: text copied to the output
  std::string flags;    // fpSpec: flag bytes as written, repeats kept
  bool widthIsStar = false;
  int64_t width = kNoWidth;
  bool hasPrec = false;
  bool precIsStar = false;
  int64_t prec = 0;  // 0 for a bare '.'
  char conv = 0;
};

// The pieces of fmt in order. Raises AwkFormatError for '$', ValueError for
// a written width or precision beyond the 64-bit range.
std::vector<FormatPart> parseFormat(std::string_view fmt);

// fmt applied to args (each used at most once, extra ones ignored).
Str awkSprintf(std::string_view fmt, const AwkValue* args, size_t nargs);
inline Str awkSprintf(std::string_view fmt, std::span<const AwkValue> args) {
  return awkSprintf(fmt, args.data(), args.size());
}
// The same appended to out (printf's output buffers); on an error out is
// left as it was.
void awkSprintfAppend(std::string& out, std::string_view fmt, const AwkValue* args, size_t nargs);
// Already parsed pieces (pre-compiled formats); fmt is the text for messages.
void awkSprintfPartsAppend(std::string& out, std::span<const FormatPart> parts,
                           std::string_view fmt, const AwkValue* args, size_t nargs);

// One number through a CONVFMT/OFMT text, as sprintf(fmt, x) would give it.
// The parsed format is cached per thread: re-parsed only when fmt changes.
Str formatOneNumber(std::string_view fmt, double x);

// The one conversion of a value to text under a number format (CONVFMT in
// expressions and built-ins, OFMT for print): a cached string unchanged; a
// number as an integer when integral (or "+inf"...), else through
// formatOneNumber(fmt); anything else its default form.
Str toStrConvfmtSlow(const AwkValue& v, std::string_view convfmt);
// A print line joined once more from its items' spans in `text`: separated
// by `ofs`, with the items `nums` names (index, number) formatted under
// `ofmt`; for a print whose item changed OFS or OFMT.
std::string rejoinPrintItems(std::string_view text,
                             const std::vector<std::pair<size_t, size_t>>& spans,
                             const std::vector<std::pair<size_t, double>>& nums,
                             std::string_view ofs, std::string_view ofmt);
// Inline for a value with its text (array subscripts from fields): a copy.
inline Str toStrConvfmt(const AwkValue& v, std::string_view convfmt) {
  if (v.flags & flagStrValid) return v.strVal;
  return toStrConvfmtSlow(v, convfmt);
}

// The CONVFMT text of the calling thread: the one its CONVFMT setter keeps in
// cmpConvfmt, "%.6g" before any setter ran.
inline std::string_view currentConvfmt() noexcept {
  return cmpConvfmtSet ? cmpConvfmt.view() : std::string_view("%.6g");
}
// toStrConvfmt under the thread's CONVFMT: how the string built-ins, `%s`
// and the sub/gsub targets read a number, as expressions do.
inline Str toStrCurrentConvfmt(const AwkValue& v) {
  if (v.flags & flagStrValid) return v.strVal;
  return toStrConvfmtSlow(v, currentConvfmt());
}

// Width/precision bound before the C library sees them (as int).
int64_t clamp(int64_t n) noexcept;
// "%" + flags + "*" (width present) + ".*" (hasPrec) + conv.
std::string buildCFormat(std::string_view flags, int64_t width, bool hasPrec, char conv);

// Single conversions. width/prec equal to kNoWidth are absent; present ones
// reach snprintf as int arguments in the order width, precision, value.
Str formatOneString(std::string_view cfmt, std::string_view s, int64_t width, int64_t prec);
Str formatOneFloat(std::string_view cfmt, int64_t width, int64_t prec, double x);
Str formatOneInt(std::string_view cfmt, int64_t n, int64_t width, int64_t prec);
// The integer a %d, %i, %o, %u, %x or %X conversion prints for v: an
// integer value's exact digits, else its number truncated (out of range:
// the lowest int64; for the unsigned forms 2^63 to 2^64 wrap to the same
// bits).
int64_t printfIntArg(const AwkValue& v, bool isSigned);
// An unsigned integer value past int64 (a u64's, 2^63 to 2^64 - 1): its
// digits are the integer, which %d and %i print as they are and the
// unsigned forms take as its bits (printfIntArg gives those bits).
bool printfWideUnsigned(const AwkValue& v, uint64_t& u);
Str formatOneChar(const AwkValue& v, std::string_view flags, int64_t width);
// One conversion of v under a built C format ("%" flags ["*"] [".*"] [ll]
// conv) with its width and precision already taken: the text printf gives.
Str formatOneSpec(std::string_view cfmt, const AwkValue& v, int64_t width, int64_t prec);
// The same for a float conversion of a number and for %s of a text.
Str formatOneSpecNum(std::string_view cfmt, double x, int64_t width, int64_t prec);
Str formatOneSpecStr(std::string_view cfmt, std::string_view s, int64_t width, int64_t prec);
// The width (or, isPrec, the precision) a `*` takes from its number.
int64_t printfStarArg(double x, bool isPrec) noexcept;
Str formatCharWidth(std::string_view s, std::string_view flags, int64_t width);
// Whether a value counts as a string for %c (decided on a copy when needed).
bool classifiedIsString(const AwkValue& v);

struct Utf8Bytes {
  uint32_t bytes;  // first byte in the lowest 8 bits
  int count;       // 1..4; 0 above U+10FFFF
};
Utf8Bytes utf8Bytes(int64_t codepoint) noexcept;

}  // namespace ombrix
