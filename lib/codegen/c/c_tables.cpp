// The function table and the struct tables of one run, and the lines that
// register final struct fields at start-up.
#include "codegen/c/c_analysis.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"

namespace ombrix {

void cgenRegisterStructFinals(CEmitCtx& ctx) {
  CEmitState& st = cemitState();
  for (const NodeRef& it : ctx.program->items()) {
    if (!it) continue;
    if (it->kind() == nkFunctionDef) {
      bool fresh = !ctx.userFuncDefs.contains(it->fnName());
      ctx.userFuncDefs.put(it->fnName(), it);
      if (fresh)
        ctx.funcDefOrder.emplace_back(it->fnName(), it);
      else
        for (auto& [name, def] : ctx.funcDefOrder)
          if (name == it->fnName()) def = it;  // a later definition replaces the earlier
    } else if (it->kind() == nkStructDef) {
      const std::string& name = it->structName();
      std::vector<std::string> types;
      for (size_t i = 0; i < it->structFields().size(); ++i) {
        const TypeList& tl = it->structFieldTypes();
        types.push_back(i < tl.size() && tl[i] ? tl[i]->name : std::string());
      }
      st.structFields.put(name, it->structFields());
      st.structFieldTypes.put(name, types);
      const BoolList& finals = it->structFieldFinal();
      for (size_t i = 0; i < it->structFields().size() && i < finals.size(); ++i)
        if (finals[i])
          ctx.structFinalLines.push_back("  ombrix_register_struct_final_field(" + cStrLit(name) +
                                         ", " + cStrLit(it->structFields()[i]) + ");\n");
    }
  }
}

}  // namespace ombrix
