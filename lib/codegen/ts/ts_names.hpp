// Names and declarations: the TypeScript identifier of a program name, the
// file hash that keeps private functions of one name apart, the frames and
// block scopes that declarations go into and references are resolved in,
// and the walks that find a variable's writes and mentions.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/ts/ts_types.hpp"

namespace ombrix {

struct TsLocal;

// A frame whose body declares what the lowering hoists to its top: the main
// driver, a user function, an actor's factory or a lambda.
struct TsOwner {
  // Finished declarators ("__t3: any"), each written as a let.
  std::vector<std::string> decls;
  bool isAsync = false;
  // The frame as messages name it ("function f", "the main driver").
  std::string what;
  // The number of scopes open when it was entered: scopes[scopeBase] is its
  // outermost one.
  size_t scopeBase = 0;
};

// One block scope: program name to what its declaration recorded.
using TsScope = std::map<std::string, TsLocal>;

// Opens a frame and its outermost scope.
void enterOwner(TsEmitter& st, bool isAsync, const std::string& what);
// Closes the innermost frame with every scope opened in it, and hands it
// back for its declarations to be written.
TsOwner popTsOwner(TsEmitter& st);
// The frame's declarations as lets, one line each.
std::string emitTsHoistedLets(const TsOwner& owner, const std::string& pad);
TsScope& innermostScope(TsEmitter& st);
// Declares name in the innermost scope and returns its TypeScript name:
// tsIdentOf(name), numbered from the shared counter when fresh is set or
// the scope already declares the name.
std::string declareVar(TsEmitter& st, const std::string& name, TsTy ty, const TypeExprRef& pt,
                       bool fresh, const std::string& tsType);
// A block-scoped variable of the program (let, local, a lambda's parameter
// or captured name): declared in the innermost scope as declareVar does,
// always under a fresh name, "v_", the name and the counter, which is never
// a parameter's (l_), a prelude's or the outer binding its initialiser reads.
std::string declareLocal(TsEmitter& st, const std::string& name, TsTy ty, const TypeExprRef& pt);
// What a reference to name reaches: the innermost declaration, else a
// special variable, else (in a frame) a front-end temporary, declared at
// the top of the frame on first sight, else the global.
TsVarDecl resolveVar(TsEmitter& st, const std::string& name);
// The declaration's type text: its own, else its type's.
std::string declTsType(const TsVarDecl& decl);

// The 64-bit FNV-1a hash of the bytes, as 16 lower-case hex digits.
std::string nameHash(std::string_view s);
// Letters, digits, "_" and "$" stay, any other byte becomes "_xHH_"; a
// leading digit or an empty name takes a "_" before, a reserved word one after.
std::string tsIdentOf(std::string_view name);
// Whether the identifier is one the prelude or the host takes.
bool clashesWithPrelude(const std::string& id);
bool endsInJump(const NodeList& stmts);
bool mentionsVar(const Node* node, const std::string& name);
// What forEachVarWrite tells of each stored value: nothing; its type as
// the names now in scope give it; or only a kind no scope can change (a
// number or a string, else nothing).
enum class WriteTys { wtNone, wtScoped, wtSure };
// Calls fn with the name of every plain variable the tree stores into, in
// walk order, and the stored value's type as tys asks, where it is known.
void forEachVarWrite(const TsEmitter& st, const Node* root, WriteTys tys,
                     const std::function<void(const std::string&, std::optional<TsTy>)>& fn);
// The kind a value stored into the name self is sure to have whatever the
// names in scope are bound to (a plain number or a plain string), if any.
std::optional<TsTy> sureStoreKind(const TsEmitter& st, const Node* v, const std::string& self);
// Whether the statements write the variable; the type of each write is
// appended to tys in walk order.
bool scanVarWrites(const TsEmitter& st, const NodeList& stmts, const std::string& name,
                   std::vector<TsTy>& tys);

}  // namespace ombrix
