// Temporary bodies of interpreter entry points whose modules are still being
// written, so that the library links meanwhile. Each owner deletes a routine
// here when its real definition lands; the file goes when it is empty.
#include "interp/interp.hpp"

namespace ombrix {

namespace {
[[noreturn]] void notYet(const char* what) {
  throw ValueError(std::string(what) + " is not available yet");
}
}  // namespace

void evalExpr(Interp&, Node*, AwkValue& out) {
  out = AwkValue();
  notYet("expression evaluation");
}
double evalNum(Interp&, Node*) { notYet("numeric evaluation"); }
int64_t evalInt(Interp&, Node*) { notYet("integer evaluation"); }
bool evalCond(Interp&, Node*) { notYet("condition evaluation"); }
Str evalStr(Interp&, Node*) { notYet("string evaluation"); }

void execBlock(Interp&, Node*, ExecFlow& flow) {
  flow.reset();
  notYet("block execution");
}
void execStmt(Interp&, Node*, ExecFlow& flow) {
  flow.reset();
  notYet("statement execution");
}

int64_t runProgram(Interp&) { notYet("running a program"); }
int64_t runMain(Interp&) { notYet("running a program"); }

AwkValue callUserFunction(Interp&, Node*) { notYet("user function calls"); }
AwkValue callBuiltin(Interp&, Node*) { notYet("built-in calls"); }

}  // namespace ombrix
