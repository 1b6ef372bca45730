// print and printf output: the line text built into a reused buffer, and its
// delivery to standard output, the output sink, a file or a command. A
// redirection that cannot be opened stops the run with a message instead of
// dropping the program's output.
#include "interp/exec/print_output.hpp"

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "interp/eval/var_reads.hpp"
#include "interp/exec/main_input.hpp"
#include "runtime/text/printf.hpp"

namespace ombrix {

namespace {

// The outermost print reuses one buffer per thread; a print run while an
// argument is being evaluated (a function that prints) takes its own.
thread_local std::string tPrintBuf;
thread_local int tPrintDepth = 0;

class PrintBuffer {
 public:
  PrintBuffer() : shared_(tPrintDepth++ == 0) {
    if (shared_) tPrintBuf.clear();
  }
  ~PrintBuffer() { --tPrintDepth; }
  std::string& text() { return shared_ ? tPrintBuf : own_; }

 private:
  bool shared_;
  std::string own_;
};

void appendValueText(Interp& in, const AwkValue& v, std::string& out) {
  if (v.extKind == vekScalar && (v.flags & flagStrValid)) {
    out.append(v.strVal.data(), v.strVal.size());
    return;
  }
  Str s = toStrConvfmt(v, in.awkOFMT.view());
  out.append(s.data(), s.size());
}

// `print $k`: the field's text goes from the record straight into the line
// when no assignment overrides it, without making a value for it. True when
// the text came from the value left in v. `print $0` alone writes the record
// as it stands, whatever type a store gave $0; among other items, or named
// by a variable, $0 is a value.
bool appendFieldArg(Interp& in, Node* field, std::string& out, AwkValue& v,
                    bool recordText = false) {
  std::string_view text;
  if (fieldTextDirect(in, field, text, v, recordText)) {
    out.append(text.data(), text.size());
    return false;
  }
  appendValueText(in, v, out);
  return true;
}

// Every redirected print looks its target up by name. Names are short
// ("cat", a file name), and the library's memcmp costs more or less on them
// by where the two operands lie on their pages: short names are compared here.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

OutputHandle* findOpen(OutputTable& t, std::string_view name) {
  for (OutputEntry& e : t)
    if (sameName(e.name, name)) return e.handle.get();
  return nullptr;
}

// A redirection's file or command: a literal's own text, else the evaluated
// string, held in `hold`.
std::string_view targetName(Interp& in, Node* target, Str& hold) {
  if (target->kind() == nkString) return target->strVal();
  hold = evalStr(in, target);
  return hold.view();
}

OutputHandle* redirectHandle(Interp& in, RedirectKind redirect, Node* target) {
  Str hold;
  std::string_view name = targetName(in, target, hold);
  if (redirect == rkPipe) return getOutputPipe(in, name);
  return getOutputFile(in, name, redirect == rkAppend);
}

// Where a print's items lie in its line, kept so that the line can be joined
// again when an item's evaluation changed OFS or OFMT: the items are all
// evaluated first, then joined under the OFS and OFMT of that moment. One per
// nesting level of prints run by their items, reused from record to record.
struct PrintPieces {
  std::vector<std::pair<size_t, size_t>> spans;
  // Items before the last whose text OFMT gave: their index and number.
  std::vector<std::pair<size_t, double>> nums;
};
thread_local std::deque<PrintPieces> tPieces;
thread_local size_t tPiecesDepth = 0;

class PiecesScope {
 public:
  PiecesScope() {
    if (tPieces.size() == tPiecesDepth) tPieces.emplace_back();
    p_ = &tPieces[tPiecesDepth++];
    p_->spans.clear();
    p_->nums.clear();
  }
  ~PiecesScope() { --tPiecesDepth; }
  PrintPieces& operator*() { return *p_; }

 private:
  PrintPieces* p_;
};

void noteNumber(PrintPieces& p, size_t item, const AwkValue& v) {
  if (v.extKind == vekScalar && !(v.flags & flagStrValid) && (v.flags & flagNumValid))
    p.nums.emplace_back(item, v.numVal);
}

// The line once more from its items, separated by the OFS in force now and
// with the numbers in the OFMT in force now.
void rejoinLine(Interp& in, PrintPieces& p, std::string& out, size_t base) {
  out.replace(base, std::string::npos,
              rejoinPrintItems(out, p.spans, p.nums, in.awkOFS.view(), in.awkOFMT.view()));
}

}  // namespace

void buildPrintLine(Interp& in, Node* print, std::string& out) {
  const NodeList& args = print->prArgs();
  if (args.empty()) {
    const Str& rec = currentRecordText(in);
    out.append(rec.data(), rec.size());
  } else if (args.size() == 1) {
    // One item: converted after its evaluation, under the OFMT it left.
    AwkValue v;
    Node* a = args[0].get();
    if (a->kind() == nkField) {
      const Node* x = a->fldExpr().get();
      appendFieldArg(in, a, out, v, x && x->kind() == nkNumber && x->numVal() == 0);
    } else {
      evalExpr(in, a, v);
      appendValueText(in, v, out);
    }
  } else {
    AwkValue v;
    Str ofs = in.awkOFS;
    Str ofmt = in.awkOFMT;
    PiecesScope scope;
    PrintPieces& p = *scope;
    size_t base = out.size();
    size_t last = args.size() - 1;
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) out.append(ofs.data(), ofs.size());
      size_t start = out.size();
      Node* a = args[i].get();
      bool fromValue = true;
      if (a->kind() == nkField) {
        fromValue = appendFieldArg(in, a, out, v);
      } else {
        evalExpr(in, a, v);
        appendValueText(in, v, out);
      }
      if (i < last && fromValue) noteNumber(p, i, v);
      p.spans.emplace_back(start, out.size());
    }
    if (!ofs.sameText(in.awkOFS) || (!p.nums.empty() && !ofmt.sameText(in.awkOFMT)))
      rejoinLine(in, p, out, base);
  }
  out.append(in.awkORS.data(), in.awkORS.size());
}

void execPrint(Interp& in, Node* print) {
  if (print->prArgs().empty() && print->prRedirect() == rkNone && !in.outputSink.fn) {
    // `print` alone: $0 and ORS go straight into the output buffer.
    writeStdout(currentRecordText(in).view(), in.awkORS.view());
    return;
  }
  if (print->prArgs().empty() && print->prRedirect() != rkNone &&
      print->prTarget()->kind() == nkString) {
    // `print > "file"`, `print | "cmd"`: the record goes straight to the
    // handle, without a line built first.
    Ref<OutputHandle> h(redirectHandle(in, print->prRedirect(), print->prTarget().get()));
    writeRecordParts(h.get(), currentRecordText(in).view(), in.awkORS.view());
    return;
  }
  PrintBuffer buf;
  buildPrintLine(in, print, buf.text());
  writeOutput(in, print->prRedirect(), print->prTarget().get(), buf.text());
}

void execPrintf(Interp& in, Node* printf) {
  const NodeList& args = printf->pfArgs();
  if (args.empty()) throw ValueError("printf: no format");
  Str fmt = evalStr(in, args[0].get());
  size_t n = args.size() - 1;
  // Few arguments live on the stack; more take a vector.
  AwkValue small[8];
  std::vector<AwkValue> big;
  AwkValue* vals = small;
  if (n > 8) {
    big.resize(n);
    vals = big.data();
  }
  for (size_t i = 0; i < n; ++i) evalExpr(in, args[i + 1].get(), vals[i]);
  PrintBuffer buf;
  awkSprintfAppend(buf.text(), fmt.view(), vals, n);
  writeOutput(in, printf->pfRedirect(), printf->pfTarget().get(), buf.text());
}

void writeOutput(Interp& in, RedirectKind redirect, Node* target, std::string_view text) {
  switch (redirect) {
    case rkNone:
      if (in.outputSink.fn)
        in.outputSink(text);
      else
        writeStdout(text);
      return;
    case rkFile:
    case rkAppend:
    case rkPipe: {
      Ref<OutputHandle> h(redirectHandle(in, redirect, target));
      writeRecord(h.get(), text);
      return;
    }
  }
}

OutputHandle* getOutputFile(Interp& in, std::string_view name, bool append) {
  if (OutputHandle* h = findOpen(in.openOutFiles, name)) return h;
  errno = 0;
  Ref<OutputHandle> h = openOutputFile(name, append);
  if (!h) raiseRedirectError("redirect to", name, errno);
  in.openOutFiles.push_back(OutputEntry{std::string(name), h});
  return h.get();
}

OutputHandle* getOutputPipe(Interp& in, std::string_view command) {
  if (OutputHandle* h = findOpen(in.openOutPipes, command)) return h;
  errno = 0;
  // A command's output belongs where the program's goes: the process's
  // standard output, or, when a sink captures the program's output, held
  // until close.
  Ref<OutputHandle> h = openOutputPipe(command, in.outputSink.fn != nullptr);
  if (!h) raiseRedirectError("open pipe to", command, errno);
  in.openOutPipes.push_back(OutputEntry{std::string(command), h});
  return h.get();
}

}  // namespace ombrix
