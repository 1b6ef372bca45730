// Coroutine frames: the C type of each coroutine's heap frame within the
// 256-byte cap, the C-safe names built from a function name, and the step
// context's line writer, resume labels and frame-member references.
#include "codegen/c/stackless/sl_lower.hpp"

namespace ombrix {

namespace {

// Compares ranges directly because `std::isalnum` depends on the locale; bytes above 127 are never
// accepted.
bool isAsciiAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isTypeSpace(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Returns a view into the caller's text, so that text must outlive the result. Blank input gives
// an empty view.
std::string_view trimType(std::string_view t) {
  while (!t.empty() && isTypeSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isTypeSpace(t.back())) t.remove_suffix(1);
  return t;
}

std::string bq(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace

// Works byte by byte and keeps the length, so different names can meet: `a.b` and `a_b` both give
// `a_b`. A leading digit stays, so callers must add a prefix.
std::string cSafeName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (!isAsciiAlnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}

// `@t` becomes `_t` and `t` becomes `v_t`, so the two groups cannot clash with each other. The
// `v_` prefix also lets a variable named like a C keyword become a member.
std::string frameMemberName(std::string_view name) {
  if (!name.empty() && name[0] == '@') return "_" + cSafeName(name.substr(1));
  return "v_" + cSafeName(name);
}

// Checks characters only, not whether the type exists. Tabs and newlines are trimmed for the
// emptiness test but still rejected by the loop.
bool isCTypeSpelling(std::string_view type) {
  if (trimType(type).empty()) return false;
  for (char c : type)
    if (!isAsciiAlnum(static_cast<unsigned char>(c)) && c != '_' && c != ' ' && c != '*')
      return false;
  return true;
}

// Spellings outside the two lists, pointers included, count as 0, so sums built from this are
// lower bounds.
int cTypeSize(std::string_view type) {
  type = trimType(type);
  for (std::string_view t : {"float", "int", "int32_t", "uint32_t"})
    if (type == t) return 4;
  for (std::string_view t : {"double", "long", "int64_t", "uint64_t", "ombrix_msg_t"})
    if (type == t) return 8;
  return 0;
}

std::string emitFrameTypedef(const std::string& fnName, const std::vector<SlSlot>& vars) {
  std::string c = cSafeName(fnName);
  if (c.empty()) slFailNoLine("function name " + bq(fnName) + " has no C identifier");
  NameSet seenNames, seenMembers;
  // Counting starts at 40 and ignores padding: 27 doubles reach exactly 256 and pass, while 28
  // reach 264 and fail.
  size_t size = 40;
  std::string members;
  for (const auto& [name, type] : vars) {
    if (name.empty() || name == "@" || seenNames.contains(name))
      slFailNoLine("bad or duplicate frame variable " + bq(name) + " in " + fnName);
    if (!isCTypeSpelling(type))
      slFailNoLine("bad C type " + bq(type) + " for frame variable " + bq(name));
    // Distinct names can still share a member after cleaning, which `seenNames` alone would miss.
    std::string m = frameMemberName(name);
    if (seenMembers.contains(m))
      slFailNoLine("frame variables " + bq(name) + " and another variable have the same C member " +
                   bq(m));
    seenNames.insert(name);
    seenMembers.insert(m);
    std::string_view t = trimType(type);
    size += size_t(cTypeSize(t));
    members += "    " + std::string(t) + " " + m + ";\n";
  }
  if (size > 256)
    slFailNoLine("frame of " + fnName + " needs at least " + std::to_string(size) +
                 " bytes; stackless frames are capped at 256 B");
  std::string t = "fn_" + c + "_frame_t";
  std::string out;
  out += "typedef struct " + t + " {\n";
  out += "    ombrix_coro_frame_hdr_t _hdr;\n";
  out += "    ombrix_msg_t _xfer;\n";
  out += members;
  out += "} " + t + ";\n";
  // `_hdr` and `_xfer` must stay first and in this order, so that code viewing the frame as
  // `ombrix_coro_frame_t` finds `_xfer` at the same offset.
  out += "OMBRIX_CORO_ASSERT(fn_" + c + "_frame_prefix_ok, offsetof(" + t +
         ", _xfer) == offsetof(ombrix_coro_frame_t, _xfer));\n";
  // The C compiler repeats the size check with `sizeof`, which includes padding and types that
  // `cTypeSize` counted as 0.
  out += "OMBRIX_CORO_ASSERT(fn_" + c + "_frame_fits_256B, sizeof(" + t +
         ") <= OMBRIX_CORO_FRAME_MAX);\n";
  out += "ombrix_coro_status_t fn_" + c + "_step(void* _vf);\n";
  out += "ombrix_msg_t fn_" + c +
         "_spawn(ombrix_sched_t* _s, int _argc, const ombrix_msg_t* _argv);\n";
  return out;
}

void slLine(SlStepCtx& cx, std::string_view text) {
  cx.out.append(size_t(cx.indent) * 4, ' ');
  cx.out += text;
  cx.out += '\n';
}

// The label is written at a fixed indent, whatever `cx.indent` is. The lone `;` gives it a
// statement to attach to, since C before C23 does not allow a declaration directly after a label.
void slResumeLabel(SlStepCtx& cx, int n) {
  slLine(cx, "/* fallthrough */");
  cx.out += "    case " + std::to_string(n) + ": ;\n";
}

// The null and kind test must run before `varName()` is read. The returned text works for both
// reading and assigning, and expects `_f` to be in scope where it is emitted.
std::string frameVarRef(const SlStepCtx& cx, const Node* v) {
  if (!v || v->kind() != nkVar)
    slFail(v, "only plain variables can be assigned in a stackless coroutine");
  if (!cx.frameVars.contains(v->varName()))
    slFail(v, bq(v->varName()) + " is not a frame variable of " + cx.name +
                  " (globals and builtin variables are not lowered by Layer B)");
  return "_f->" + frameMemberName(v->varName());
}

}  // namespace ombrix
