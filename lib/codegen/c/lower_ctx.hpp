// The lowering context every statement and expression routine of the C
// emitter takes: where lines go, the indent, the body kind, the counters and
// the slot maps of the scope being emitted. Nested bodies get a copy with a
// deeper indent (and so their own copy of the local slots).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/c/cemit_types.hpp"

namespace ombrix {

// Body context codes: what `next`, `nextfile` and `exit` may do there.
enum BodyCtx : uint8_t { bcBegin = 0, bcRecord = 1, bcEnd = 2 };

struct LowerCtx {
  CLines* lines = nullptr;            // output of the body (appended to)
  std::string indent;                 // put before each line
  uint8_t bodyCtx = bcBegin;          // BodyCtx
  int* tempCounter = nullptr;         // unique-name counter (shared)
  const SlotMap* varSlots = nullptr;  // global scalars
  const SlotMap* arrSlots = nullptr;  // global arrays
  int* nextLocalSlot = nullptr;       // next free local slot (shared)
  SlotMap localSlots;                 // this scope: parameters first, then locals and lets
  std::vector<int> textFlagSlots;     // lets in scope with a text-stored flag (textFlagName)
  const FuncDefMap* userFuncDefs = nullptr;
  std::string fnName;  // empty outside functions
  // A record rule's own body: the record read has moved NR and FNR on from
  // any text an operand gave them.
  bool afterRecordRead = false;
  AnalysisResult* analysis = nullptr;  // the run's copy
  // Main's record loop only: regex literal texts whose ids main looks up
  // once before BEGIN (local i is "__awk_re_" i); null elsewhere.
  std::vector<std::string>* regexHoists = nullptr;
  // Where a rule-level exit jumps instead of END: a thread actor's start-up
  // code goes on to its message loop. Null elsewhere.
  const char* exitLabel = nullptr;
  // A thread actor's start-up and END code: a rule-level next or nextfile
  // there has no rule to end, and fails the worker.
  bool nextFailsWorker = false;
  // A lambda's lifted body: next, nextfile and exit leave it as they leave
  // a function, by the control jump; main's labels are out of its reach.
  bool inLambda = false;

  // Appends one line at the current indent.
  void line(std::string_view text) const {
    std::string s = indent;
    s += text;
    lines->push_back(std::move(s));
  }
  // A copy for a nested body: two more blanks of indent, same counters and
  // output, its own local slot map.
  LowerCtx deeper() const {
    LowerCtx c = *this;
    c.indent += "  ";
    return c;
  }
  // The same scope writing into other lines (a scratch list).
  LowerCtx into(CLines& out) const {
    LowerCtx c = *this;
    c.lines = &out;
    return c;
  }
  int takeLocalSlot() const { return (*nextLocalSlot)++; }
  int nextTemp() const { return (*tempCounter)++; }
};

}  // namespace ombrix
