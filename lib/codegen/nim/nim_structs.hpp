// Struct locals held as one Nim variable per field (scalar replacement):
// which variables of a body qualify, their field variables, and the reads
// and stores of those fields, each converting as the struct module does.
#pragma once

#include <map>
#include <string>

#include "codegen/common/wide_literals.hpp"
#include "codegen/nim/nim_lower.hpp"

namespace ombrix {

// A field's representation by its declared type: "int", "float", "string"
// or "boxed" (any other type, none, or no such field: typeName empty).
struct StructFieldRepr {
  std::string kind;
  std::string typeName;
};
StructFieldRepr structFieldKind(const CodegenCtx& ctx, const std::string& structName,
                                const std::string& field);
// An integer field type whose slot holds a signed 64-bit integer, whatever
// its width (a narrow field keeps what it is given): all but u64 and uint.
bool isSignedIntFieldType(const std::string& t);

// Struct values on the heap: a field's slot position, the same in every
// struct that declares the field (-1 when none does or they differ), and
// its declared type when every struct that declares it gives the same one
// (empty otherwise).
int64_t fieldOrdinal(const CodegenCtx& ctx, const std::string& field);
std::string uniformFieldType(const CodegenCtx& ctx, const std::string& field);
// The typed form of a heap field by its declared type, with a position to
// go by: 'n' (int and float fields, read as numbers, as the struct module
// reads an int field), 's' (str), else 0.
char typedFieldKind(const CodegenCtx& ctx, const std::string& field);
// Whether the structs that declare the field make it an integer: 1 all of
// them, 0 none, -1 some.
int fieldIntness(const CodegenCtx& ctx, const std::string& field);
// An integer literal a double cannot hold as a boxed value of its exact
// digits (int64, or u64 past it), which an int field stores; "" for any
// other node.
std::string wideLiteralValue(const Node* n);
// The int64 text of such a literal ("low(int64)" for its minimum); "" for
// a u64 one and any other literal.
std::string wideInt64Text(const WideLiteral& w);
// The value of a store of n into the field, when n is such a literal and
// the field an int one everywhere; "" when the literal's double is what is
// stored. Refused where the field's kind differs between structs.
std::string fieldStoreWideValue(const CodegenCtx& ctx, const Node* n, const std::string& field);
// The getter of such a field of the boxed struct `obj`: the number, or the
// text under CONVFMT, that the by-name read gives.
struct TypedFieldGet {
  std::string text;
  char kind = 0;
};
TypedFieldGet genTypedFieldGet(const CodegenCtx& ctx, const std::string& obj,
                               const std::string& field);

// The struct variables of one body (a function's, with its parameters, or a
// phase's) that never leave it: variable -> struct name.
std::map<std::string, std::string> findScalarStructLocals(const CodegenCtx& ctx, const Node* body,
                                                          const StrList& params);
// The declarations of every field variable of `nonEscapingStructs`.
Lines scalarStructDecls(CodegenCtx& ctx, size_t level);
std::string scalarFieldIdent(CodegenCtx& ctx, const std::string& var, const std::string& field);

// `nonEscapingStructs` for the time one body is lowered.
class ScalarStructScope {
 public:
  ScalarStructScope(CodegenCtx& ctx, std::map<std::string, std::string> structs);
  ~ScalarStructScope();
  ScalarStructScope(const ScalarStructScope&) = delete;
  ScalarStructScope& operator=(const ScalarStructScope&) = delete;

 private:
  CodegenCtx& ctx_;
  std::map<std::string, std::string> saved_;
};

// obj.f where obj is a scalar-replaced variable.
bool isScalarFieldAccess(const CodegenCtx& ctx, const Node* n);
// The field variable of such an access and its kind ('i', 'f', 's', 'b').
struct ScalarField {
  std::string ident;
  char kind = 'b';
};
ScalarField scalarFieldOf(CodegenCtx& ctx, const Node* n);
// The value a read gives, as the struct module gives it.
GenResult genScalarFieldRead(CodegenCtx& ctx, const Node* n);
// The store of a boxed text, or of a float64 text, into the field variable,
// converted to the field's kind as the struct module converts it.
std::string scalarFieldStore(const ScalarField& f, const std::string& boxed);
std::string scalarFieldStoreNum(const ScalarField& f, const std::string& num);

// `let v = S(...)` and the statement `v = S(...)` for a scalar-replaced v:
// each field variable set from its argument, in order. False for any other
// statement.
bool genScalarStructLet(CodegenCtx& ctx, const Node* let, Lines& out, size_t level);
bool genScalarStructStore(CodegenCtx& ctx, const Node* expr, Lines& out, size_t level);

}  // namespace ombrix
