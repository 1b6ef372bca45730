// print and printf of the Nim back end. Everything reaches standard output
// through the runtime's writer (a worker's lines go to its parent), so the
// shapes here differ only in how many strings they build: a plain print of
// one item writes the item and ORS apart, and a literal printf format is
// parsed once, here, its conversions made one by one by the runtime.
#include "codegen/nim/nim_print.hpp"

#include <cctype>
#include <exception>

#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_specials_order.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/text/printf.hpp"

namespace ombrix {

namespace {

void push(Lines& out, size_t level, const std::string& text) {
  out.push_back(indentStr(level) + text);
}

int redirectCode(RedirectKind k) { return k == rkFile ? 1 : k == rkAppend ? 2 : 3; }

// Bounds whose text may run before the string they cut is read, in any
// order: no effects, and no integer forms of their own.
bool isPlainBound(const CodegenCtx& ctx, const Node* n) {
  return isPureExprWithout(n, !hasIntVars(ctx), "");
}

// A boxed variable read as it is (no integer, float or string form).
std::string boxedVarIdent(CodegenCtx& ctx, const Node* n) {
  if (!n || n->kind() != nkVar || isNimSpecialVar(n->varName())) return "";
  GenResult r = genExpr(ctx, n);
  if (r.isFloat || r.isStr || r.isInt || r.isBool) return "";
  for (char c : r.code)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "";
  return r.code;
}

// How many values a parsed format takes: a star width, a star precision and
// every conversion but %%.
size_t consumedValues(const std::vector<FormatPart>& parts) {
  size_t n = 0;
  for (const FormatPart& p : parts) {
    if (p.kind != fpSpec) continue;
    if (p.widthIsStar) ++n;
    if (p.hasPrec && p.precIsStar) ++n;
    if (p.conv != '%') ++n;
  }
  return n;
}

bool hasInlineForm(char conv) {
  switch (conv) {
    case '%':
    case 'e':
    case 'f':
    case 'g':
    case 'E':
    case 'F':
    case 'G':
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'c':
    case 's':
      return true;
    default:
      return false;
  }
}

// Whether evaluating the item may change OFS or OFMT: it calls a user
// function or a function value, or names either.
bool mayRunCodeOrStoreOutputFormat(const Node* item) {
  return anyNode(item,
                 [](const Node* c) {
                   if (c->kind() == nkCall) return !c->callIsBuiltin() || !c->nsPath().empty();
                   return c->kind() == nkInvoke || c->kind() == nkHatch;
                 }) ||
         mentionsName(item, [](std::string_view v) { return v == "OFS" || v == "OFMT"; });
}

}  // namespace

std::string genPrintTarget(CodegenCtx& ctx, RedirectKind redirect, const Node* target,
                           const std::string& payload) {
  if (redirect == rkNone) return "ombrixWrite(" + payload + ")";
  // The text is made before the destination, as the interpreter makes them.
  std::string t = freshTemp(ctx, "out");
  return "(let " + t + " = " + payload + "; awkRedirWrite(" +
         std::to_string(redirectCode(redirect)) + ", " + genStrExpr(ctx, target, "awkCONVFMT") +
         ", " + t + "))";
}

std::string genPrintSubstrFast(CodegenCtx& ctx, const Node* item) {
  if (!item || item->kind() != nkCall || !item->callIsBuiltin() || item->callName() != "substr")
    return "";
  const NodeList& args = item->callArgs();
  if (args.size() != 2 && args.size() != 3) return "";
  for (size_t i = 1; i < args.size(); ++i)
    if (!isPlainBound(ctx, args[i].get())) return "";
  std::string start = genFloatExpr(ctx, args[1].get());
  std::string len = args.size() == 3 ? genFloatExpr(ctx, args[2].get()) : "0.0";
  std::string flag = args.size() == 3 ? "true" : "false";
  std::string tail = ", " + start + ", " + len + ", " + flag + ", awkORS)";
  if (std::string id = boxedVarIdent(ctx, args[0].get()); !id.empty())
    return "ombrixPrintSubstrBoxed(" + id + tail;
  return "ombrixPrintSubstrPlain(" + genStrExpr(ctx, args[0].get(), "awkCONVFMT") + tail;
}

// print's lone item: `print $0` writes the record as it stands, whatever
// type a store gave it.
bool namesRecordLiterally(const Node* item) {
  const Node* x = item && item->kind() == nkField ? item->fldExpr().get() : nullptr;
  return x && x->kind() == nkNumber && x->numVal() == 0;
}
std::string genLoneItemText(CodegenCtx& ctx, const Node* item) {
  if (ctx.fieldsActive && namesRecordLiterally(item)) return "ombrixRecordText()";
  return genStrExpr(ctx, item, "awkOFMT");
}

void genPrintStmt(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  const NodeList& args = s->prArgs();
  if (s->prRedirect() == rkNone && !ctx.hasThreadHatch && args.size() < 2) {
    if (args.empty()) {
      push(out, level, "ombrixPrintRecord()");
      return;
    }
    if (std::string fast = genPrintSubstrFast(ctx, args[0].get()); !fast.empty()) {
      push(out, level, fast);
      return;
    }
    push(out, level, "ombrixWrite(" + genLoneItemText(ctx, args[0].get()) + ")");
    push(out, level, "ombrixWrite(awkORS)");
    return;
  }
  std::string payload = "(";
  if (args.empty()) payload += recordStrText();
  // An item may run code that stores into OFS or OFMT: then every item is
  // evaluated first, and the line joined and its numbers formatted under
  // the values in force after the last one, as awk does (a struct's or a
  // collection's text is taken at once: a later item may change it).
  bool late = false;
  for (size_t i = 0; i < args.size() && !late; ++i)
    late = args[i] && mayRunCodeOrStoreOutputFormat(args[i].get());
  if (args.size() == 1 && namesRecordLiterally(args[0].get())) {
    payload += genLoneItemText(ctx, args[0].get());
  } else if (late) {
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
      std::string t = freshTemp(ctx, "item");
      payload += "(let " + t + " = ombrixItemNow(" + genBoxedExpr(ctx, args[i].get()) + "); ";
      GenResult boxed;
      boxed.code = t;
      joined += (i ? " & awkOFS & " : "") + toConvText(boxed, "awkOFMT");
    }
    payload += joined + std::string(args.size(), ')');
  } else {
    for (size_t i = 0; i < args.size(); ++i) {
      if (i > 0) payload += " & awkOFS & ";
      payload += genStrExpr(ctx, args[i].get(), "awkOFMT");
    }
  }
  payload += " & awkORS)";
  push(out, level, genPrintTarget(ctx, s->prRedirect(), s->prTarget().get(), payload));
}

bool isPrintfPercentC(const Node* s) {
  const NodeList& args = s->pfArgs();
  return s->pfRedirect() == rkNone && args.size() == 2 && args[0] && args[0]->kind() == nkString &&
         args[0]->strVal() == "%c";
}

std::string genPrintfInline(CodegenCtx& ctx, const Node* format, const NodeList& values) {
  if (!format || format->kind() != nkString) return "";
  std::vector<FormatPart> parts;
  try {
    parts = parseFormat(format->strVal());
  } catch (const std::exception&) {
    return "";
  }
  if (consumedValues(parts) > values.size()) return "";
  for (const FormatPart& p : parts)
    if (p.kind == fpSpec && !hasInlineForm(p.conv)) return "";
  std::vector<std::string> temps;
  std::string lets;
  for (const NodeRef& v : values) {
    std::string t = freshTemp(ctx, "pfa");
    lets += "let " + t + " = " + genBoxedExpr(ctx, v.get()) + "; ";
    temps.push_back(t);
  }
  size_t j = 0;
  std::vector<std::string> pieces;
  for (const FormatPart& p : parts) {
    if (p.kind == fpLiteral) {
      pieces.push_back(nimStrLit(p.literal));
      continue;
    }
    if (p.conv == '%') {
      pieces.push_back(nimStrLit("%"));
      continue;
    }
    const bool hasWidth = p.widthIsStar || p.width != kNoWidth;
    std::string w = p.widthIsStar         ? "printf.starWidth(toNum(" + temps[j++] + "))"
                    : p.width != kNoWidth ? std::to_string(clamp(p.width))
                                          : "printf.NoArg";
    std::string pr = !p.hasPrec     ? "printf.NoArg"
                     : p.precIsStar ? "printf.starPrec(toNum(" + temps[j++] + "))"
                                    : std::to_string(clamp(p.prec));
    const std::string& t = temps[j++];
    const int64_t widthMark = hasWidth ? 0 : kNoWidth;
    switch (p.conv) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        // The value itself, not its number: an integer's exact digits are
        // what the conversion prints, as the run-time formatter takes them.
        std::string ci = "%" + p.flags + (hasWidth ? "*" : "") + (p.hasPrec ? ".*" : "") + "ll" +
                         std::string(1, p.conv);
        pieces.push_back("printf.formatOneInt(" + nimStrLit(ci) + ", printf.intConvArg(" + t +
                         ", '" + std::string(1, p.conv) + "'), " + w + ", " + pr + ")");
        break;
      }
      case 'c':
        pieces.push_back("printf.formatOneChar(" + t + ", " + nimStrLit(p.flags) + ", " + w + ")");
        break;
      case 's':
        pieces.push_back("printf.formatOneString(" +
                         nimStrLit(buildCFormat(p.flags, widthMark, p.hasPrec, 's')) + ", toStr(" +
                         t + "), " + w + ", " + pr + ")");
        break;
      default:
        pieces.push_back("printf.formatOneFloat(" +
                         nimStrLit(buildCFormat(p.flags, widthMark, p.hasPrec, p.conv)) +
                         ", toNum(" + t + "), " + w + ", " + pr + ")");
    }
  }
  if (pieces.empty()) pieces.push_back("\"\"");
  std::string joined = "(";
  for (size_t i = 0; i < pieces.size(); ++i) joined += (i > 0 ? " & " : "") + pieces[i];
  joined += ")";
  if (values.empty()) return joined;
  return "(" + lets + joined + ")";
}

// A literal format to standard output: the values run in order, then the
// runtime formats the whole text into one buffer it keeps and writes it.
std::string genPrintfWrite(CodegenCtx& ctx, const Node* format, const NodeList& values) {
  if (!format || format->kind() != nkString) return "";
  try {
    if (consumedValues(parseFormat(format->strVal())) > values.size()) return "";
  } catch (const std::exception&) {
    return "";
  }
  std::string list;
  for (const NodeRef& v : values) list += (list.empty() ? "" : ", ") + genBoxedExpr(ctx, v.get());
  std::string vals = values.empty() ? "newSeq[AwkValue]()" : "[" + list + "]";
  return "printf.writeFormatted(" + nimStrLit(format->strVal()) + ", " + vals + ")";
}

void genPrintfStmt(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  const NodeList& args = s->pfArgs();
  if (args.empty()) refuseNode(s, "printf with no format");
  if (isPrintfPercentC(s)) {
    // Both forms write through the runtime's writer, in a worker too.
    GenResult v = genExpr(ctx, args[1].get());
    if (v.isInt || v.isFloat)
      push(out, level, "printf.writeCharCode(" + toFloatText(v) + ")");
    else
      push(out, level, "printf.writeOneCharDirect(" + toBoxedText(v) + ")");
    return;
  }
  NodeList values(args.begin() + 1, args.end());
  if (s->pfRedirect() == rkNone) {
    if (std::string w = genPrintfWrite(ctx, args[0].get(), values); !w.empty()) {
      push(out, level, w);
      return;
    }
  }
  std::string text = genPrintfInline(ctx, args[0].get(), values);
  if (text.empty()) {
    // The format first, then the values, as the interpreter runs them.
    std::string f = freshTemp(ctx, "fmt");
    std::string lets = "let " + f + " = " + genStrExpr(ctx, args[0].get(), "awkCONVFMT") + "; ";
    std::string list;
    for (const NodeRef& v : values) {
      std::string t = freshTemp(ctx, "arg");
      lets += "let " + t + " = " + genBoxedExpr(ctx, v.get()) + "; ";
      list += (list.empty() ? "" : ", ") + t;
    }
    std::string vals = values.empty() ? "newSeq[AwkValue]()" : "[" + list + "]";
    text = "(" + lets + "awkSprintf(" + f + ", " + vals + "))";
  }
  push(out, level, genPrintTarget(ctx, s->pfRedirect(), s->pfTarget().get(), text));
}

}  // namespace ombrix
