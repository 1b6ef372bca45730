// Struct field reads in the numeric context: the C variable of a
// scalar-replaced local, a constructor's argument read straight off the
// call, or an ordinal read the runtime checks by name; else the handle.
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"

namespace ombrix {

std::string emitFieldAccessNum(const Node* n, LowerCtx& cx) {
  const Node* t = n->faTarget().get();
  const std::string& f = n->faField();
  const CEmitState& st = cemitState();
  if (t && t->kind() == nkVar)
    if (const std::string* s = st.structLocals.find(t->varName())) {
      FieldRepr r = structFieldRepr(*s, f);
      std::string c = scalarFieldCName(t->varName(), f, cx.localSlots);
      if (r.kind == frFloat || r.kind == frInt) return c;
      if (r.kind == frStr) return "ombrix_str_to_num(ombrix_nstr_cstr(" + c + "))";
      return "ombrix_vh_num(" + c + ")";
    }
  if (t && t->kind() == nkCall && st.structFields.find(t->callName())) {
    std::string s = ctorFieldText(t, f, 'n', cx);
    if (!s.empty()) return s;
  }
  std::string h = vHandle(t, cx);
  auto [call, kind] = structFieldOrdinalGet(h, f);
  if (kind == "int" || kind == "u64") return "((double)" + call + ")";
  if (kind == "float") return call;
  return "ombrix_vh_num(" + vhStructGet(h, f) + ")";
}

}  // namespace ombrix
