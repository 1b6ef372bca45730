// The function table and the struct tables of one run, and the lines that
// register final struct fields at start-up.
#include <algorithm>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

void cgenRegisterStructFinals(CEmitCtx& ctx) {
  CEmitState& st = cemitState();
  st.privateFuncDefs.clear();
  st.privateFuncFiles.clear();
  st.reflectedStructs = anyNode(ctx.program.get(), [](const Node* n) {
    return n->kind() == nkCall && n->callName() == "MakeStruct";
  });
  for (const NodeRef& it : ctx.program->items()) {
    if (!it) continue;
    if (it->kind() == nkFunctionDef) {
      // Every definition under its name and file; the files defining a
      // private name tell a call from another file which C function it
      // means (userFuncCName).
      const std::string& fn = it->fnName();
      st.privateFuncDefs.put(fn + '\x1F' + it->srcFile, it);
      if (!fn.empty() && fn[0] == '_' && !it->srcFile.empty()) {
        std::vector<std::string>& files = st.privateFuncFiles[fn];
        if (std::find(files.begin(), files.end(), it->srcFile) == files.end())
          files.push_back(it->srcFile);
      }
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
