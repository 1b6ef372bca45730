// Step and spawn functions: each coroutine is a C function that the
// scheduler calls again and again, resuming through a switch on the state
// kept in its frame, and a spawn function that allocates and fills the frame.
#include "codegen/c/c_names.hpp"
#include "codegen/c/stackless/sl_lower.hpp"

namespace ombrix {

std::string emitStacklessStepFn(const Node* fn, const StrList& frameFieldNames, bool hatched) {
  if (!fn || fn->kind() != nkFunctionDef)
    slFail(fn, "emitStacklessStepFn expects an nkFunctionDef");
  std::string c = cSafeName(fn->fnName());
  const Node* body = fn->fnBody().get();
  SlStepCtx cx;
  cx.name = c;
  for (const std::string& n : frameFieldNames) cx.frameVars.insert(n);
  cx.receivedVars = receivedVarsOf(body);
  NameSet params;
  if (hatched)
    for (const std::string& p : fn->fnParams()) params.insert(p);
  cx.textVars = params.empty() ? cx.receivedVars : receivedVarsOf(body, std::move(params));
  cx.points = collectSuspensionPoints(body);
  std::string t = "fn_" + c + "_frame_t";
  cx.out = "ombrix_coro_status_t fn_" + c + "_step(void* _vf) {\n";
  cx.out += "    " + t + "* const _f = (" + t + "*)_vf;\n";
  cx.out += "    switch (_f->_hdr._coro_state) {\n";
  cx.out += "    case 0:\n";
  cx.indent = 2;
  slStmt(cx, body);
  slLine(cx, "break;");
  cx.out += "    default:\n";
  cx.out +=
      "        ombrix_sl_fatal(" + cStrLit("fn_" + c + ": resumed in an invalid state") + ");\n";
  cx.out += "    }\n";
  cx.out += "    _f->_hdr._coro_state = -1;\n";
  cx.out += "    return OMBRIX_CORO_DONE;\n";
  cx.out += "}\n";
  return cx.out;
}

std::string emitStacklessSpawnFn(const Node* fn) {
  std::string c = cSafeName(fn->fnName());
  std::string t = "fn_" + c + "_frame_t";
  const StrList& params = fn->fnParams();
  std::string out;
  out += "ombrix_msg_t fn_" + c +
         "_spawn(ombrix_sched_t* _s, int _argc, const ombrix_msg_t* _argv) {\n";
  out += "    " + t + "* const _f = (" + t + "*)ombrix_frame_alloc(sizeof(" + t + "));\n";
  // A hatch binds its arguments as a call does: arguments beyond the last
  // parameter were evaluated by the spawning side and are dropped here.
  if (params.empty()) out += "    (void)_argc;\n    (void)_argv;\n";
  for (size_t k = 0; k < params.size(); ++k)
    out += "    if (_argc > " + std::to_string(k) + ") _f->" + frameMemberName(params[k]) +
           " = _argv[" + std::to_string(k) + "];\n";
  out += "    return ombrix_sched_spawn(_s, &_f->_hdr, fn_" + c + "_step);\n";
  out += "}\n";
  return out;
}

}  // namespace ombrix
