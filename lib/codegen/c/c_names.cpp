// Slot and native-variable names of emitted C, and the exact spelling of
// numbers and strings as C constants.
#include "codegen/c/c_names.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/common/wide_literals.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

// A name without a slot yields 0, the same answer as a name in slot 0, so a caller that must tell
// the two apart has to look the name up itself.
int slotOf(const SlotMap& m, std::string_view name) {
  const int* s = m.find(name);
  return s ? *s : 0;
}

}  // namespace

// The local map is searched first, so a local hides a global of the same name.
std::string vhSlotExpr(std::string_view name, const SlotMap& varSlots, const SlotMap& localSlots) {
  if (const int* l = localSlots.find(name)) return "ombrix_v_local(" + std::to_string(*l) + ")";
  return "ombrix_v_slot(" + std::to_string(slotOf(varSlots, name)) + ")";
}

std::string strSlice(std::string_view s, size_t first, size_t last) {
  // The first test also covers an empty s, which keeps s.size() - 1 below from wrapping around.
  // For "hello" with first 1 and last 9, last is cut to 4 and the result is the 4 bytes "ello".
  if (first >= s.size() || last < first) return "";
  return std::string(s.substr(first, std::min(last, s.size() - 1) - first + 1));
}

// Works byte by byte, so a two-byte UTF-8 letter turns into two underscores. Different names can
// come out equal ("a.b" and "a_b"); the slot number that the callers here put in front keeps
// variables in different slots apart.
std::string sanitizeCName(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    bool ok =
        (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    if (!ok) c = '_';
  }
  return s;
}

std::string nativeLocalCName(std::string_view name, const SlotMap& localSlots) {
  return "awk_ld_" + std::to_string(slotOf(localSlots, name)) + "_" + sanitizeCName(name);
}

std::string nativeGlobalVarName(std::string_view name, const SlotMap& varSlots) {
  return "awk_gd_" + std::to_string(slotOf(varSlots, name)) + "_" + sanitizeCName(name);
}

std::string nativeGlobalCName(std::string_view name, const SlotMap& varSlots) {
  // Record promotion is tested first and decides the name alone, so such a global skips the slot
  // reload below even if it is also in refSlotIntGlobals.
  if (cemitState().recordPromotedActive.contains(name)) return recordPromotedCName(name, varSlots);
  std::string c = nativeGlobalVarName(name, varSlots);
  if (!cemitState().refSlotIntGlobals.contains(name)) return c;
  // An lvalue loaded from the slot by a call, so that two uses in one
  // expression are sequenced.
  return "(*ombrix_g_int_at(&" + c + ", " + std::to_string(slotOf(varSlots, name)) + "))";
}

std::string scalarFieldCName(std::string_view local, std::string_view field,
                             const SlotMap& localSlots) {
  return "awk_ls_" + std::to_string(slotOf(localSlots, local)) + "_" + sanitizeCName(local) + "_" +
         sanitizeCName(field);
}

std::string emitIntOperand(const Node* e, LowerCtx& cx) {
  std::string lit = cIntLiteral(e);
  return lit.empty() ? emitIntCtx(e, cx) : lit;
}

std::string emitDictIntKey(const Node* e, LowerCtx& cx) {
  long long v = 0;
  // A literal key is converted at emission time, so no clamp call appears in the C code; other
  // keys get the same treatment at run time.
  if (cIntLiteralValue(e, v)) return cLongLit(intDictKeyOf(v));
  return "ombrix_clamp_int((double)(" + emitIntCtx(e, cx) + "))";
}

std::string cDoubleLit(double x) {
  if (std::isnan(x)) {
    // (0.0/0.0) folds to -nan under gcc and +nan under clang, and the sign
    // shows in print: the bits go through a union, the same in every compiler.
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    char buf[80];
    std::snprintf(buf, sizeof buf,
                  "((union { unsigned long long u; double d; }){ 0x%016llxULL }).d",
                  static_cast<unsigned long long>(bits));
    return buf;
  }
  if (std::isinf(x)) return x > 0 ? "(1.0/0.0)" : "(-1.0/0.0)";
  // -0.0 compares equal to 0, so the sign bit has to be read here; the integer branch below would
  // print it as plain 0.
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  // Up to 2^53 whole numbers convert to int64_t and back without loss, so 3 is written as 3.0. The
  // rest goes out as a hexadecimal float, which involves no decimal rounding: 0.1 becomes
  // 0x1.999999999999ap-4.
  if (std::fabs(x) <= 9007199254740992.0 && x == std::trunc(x))
    return std::to_string(static_cast<int64_t>(x)) + ".0";
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bool neg = bits >> 63;
  unsigned expField = static_cast<unsigned>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  static const char kHex[] = "0123456789abcdef";
  // The 52 fraction bits are exactly 13 hex digits, filled from the lowest four bits backwards.
  // Trailing zeros are then dropped but one digit stays, so 0.5 gives 0x1.0p-1.
  std::string digits(13, '0');
  for (int i = 12; i >= 0; --i) {
    digits[i] = kHex[frac & 0xF];
    frac >>= 4;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string s = neg ? "-" : "";
  s += expField ? "0x1." : "0x0.";
  s += digits;
  s += 'p';
  // A zero exponent field marks a subnormal: it has no implicit leading 1 and its exponent is
  // fixed at -1022. Other values carry a bias of 1023, so a field of 1019 means p-4.
  if (expField) {
    int e = static_cast<int>(expField) - 1023;
    if (e >= 0) s += '+';
    s += std::to_string(e);
  } else {
    s += "-1022";
  }
  return s;
}

std::string cStrLit(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '?':
        // Each question mark next to another one is escaped, since two in a row can begin a
        // trigraph; a lone one stays as it is.
        if ((i > 0 && s[i - 1] == '?') || (i + 1 < s.size() && s[i + 1] == '?'))
          out += "\\?";
        else
          out += '?';
        continue;
      default:
        break;
    }
    if (c < 32 || c == 127) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      // A C hex escape swallows every hex digit that follows. Byte 1 before the letter a would
      // read as \x01a, so the literal is closed and reopened, and C joins the two pieces again.
      if (i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) out += "\"\"";
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

std::string cLongLit(int64_t v) {
  if (v == INT64_MIN) return "(-9223372036854775807LL - 1)";
  return std::to_string(v) + "LL";
}

std::string cIntLiteral(const Node* node) {
  long long v = 0;
  return cIntLiteralValue(node, v) ? cLongLit(v) : "";
}

// At most one sign is stripped, so a doubly negated number is refused. The output is written only
// when the result is true.
bool cIntLiteralValue(const Node* node, long long& value) {
  bool neg = false;
  if (node && node->kind() == nkUnary && (node->unOp() == uoNeg || node->unOp() == uoPos)) {
    neg = node->unOp() == uoNeg;
    node = node->unOperand().get();
  }
  if (!node || node->kind() != nkNumber) return false;
  const std::string& text = node->numText();
  if (text.empty()) return false;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be decimal digits: 1.5 and 1e3 stop early and are refused, and digits
  // past 2^64 - 1 fail with a range error.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  // No literal above 2^63-1: it would be written negative. -2^63 itself has
  // no literal either (the 2^63 part is unsigned or too wide, by compiler).
  if (v > static_cast<uint64_t>(INT64_MAX)) {
    if (!neg || v != static_cast<uint64_t>(INT64_MAX) + 1) return false;
    value = INT64_MIN;
    return true;
  }
  int64_t i = static_cast<int64_t>(v);
  value = neg ? -i : i;
  return true;
}

bool cIntPatternLiteralValue(const Node* node, long long& value) {
  int64_t bits = 0;
  if (!wideIntLiteralBits(node, bits)) return false;
  value = bits;
  return true;
}

// Compares the emitted text, so 0, -0 and 00 count as zero while 0.0 does not.
bool isZeroLiteral(const Node* node) { return cIntLiteral(node) == "0LL"; }

}  // namespace ombrix
