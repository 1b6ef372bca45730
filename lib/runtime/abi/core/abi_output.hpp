// Where a compiled program's output goes and how numbers and values become
// text: the print entries, print staging and the redirected prints share
// these, so every line takes one route and one conversion.
#pragma once

#include <string_view>

#include "runtime/abi/core/abi_state.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io_output.hpp"

namespace ombrix {

// The output rule: on a thread-carrier worker running a namespace, complete
// lines go to the parent one by one and the rest waits in the thread's
// buffer; everywhere else the text goes to the buffered standard output.
// Off a worker it is one test before the write, inline.
void ombrixEmitWorkerOutput(AbiState& s, std::string_view text, bool addOrs);
[[gnu::always_inline]] inline void ombrixEmitThreadOutput(AbiState& s, std::string_view text,
                                                          bool addOrs) {
  if (__builtin_expect(tWorkerSlot1 != 0, 0)) return ombrixEmitWorkerOutput(s, text, addOrs);
  if (addOrs)
    writeStdout(text, s.gOmbrixORS.view());
  else
    writeStdout(text);
}

// A number as text under a CONVFMT or OFMT: integral values and specials
// by the fixed rule, the rest through the format.
Str formatNum(std::string_view format, double x);
// A value's text: its string when it has one, a number by formatNum, any
// other kind by its full conversion.
Str ombrixConv(const AwkValue& v, std::string_view format);

// substr and the byte at a position of a value as the interpreter reads
// them: a number's text is the one CONVFMT gives.
Str abiSubstrOfValue(AbiState& s, const AwkValue& v, bool hasLen, double m, double n);
int64_t abiByteAtOfValue(AbiState& s, const AwkValue& v, double pos);

// Takes the newest staged print off the stack: its items joined with OFS.
Str ombrixPrintStagePop(AbiState& s);

}  // namespace ombrix
