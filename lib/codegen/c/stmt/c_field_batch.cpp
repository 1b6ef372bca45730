// Constant fields a run of statements reads as numbers, read by one call.
#include "codegen/c/stmt/c_field_batch.hpp"

#include <algorithm>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

// Fields past this stay single reads: a partial split stops well before.
constexpr int kMostBatchedField = 64;

// Callers here take 0 as "cannot be batched", so a read of $0 stays out of a batch as well.
int constantField(const Node* n) { return literalFieldNumber(n, kMostBatchedField); }

// Arithmetic over literals, variables and constant fields: nothing in it
// runs code that could change the record. Counts the field reads.
bool readsOnly(const Node* n, int& fieldReads) {
  if (!n) return false;
  switch (n->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return !n->varIsFuncRef();
    case nkField:
      if (constantField(n) == 0) return false;
      ++fieldReads;
      return true;
    case nkUnary:
      return n->unOp() != uoNot && readsOnly(n->unOperand().get(), fieldReads);
    case nkBinary:
      // This leans on the enum order of the operators: one placed before boPow would be accepted
      // here as plain arithmetic.
      return n->binOp() <= boPow && readsOnly(n->binL().get(), fieldReads) &&
             readsOnly(n->binR().get(), fieldReads);
    default:
      return false;
  }
}

bool plainTarget(const Node* t) {
  // Storing to NF rebuilds the record, so values read before the run would go stale.
  return t && t->kind() == nkVar && !t->varIsFuncRef() && t->varName() != "NF";
}

// A statement of a run, with the field reads it adds.
bool runStatement(const Node* s, int& fieldReads) {
  if (s && s->kind() == nkExprStmt) s = s->esExpr().get();
  if (!s) return false;
  switch (s->kind()) {
    case nkAssign:
      return plainTarget(s->asgnTarget().get()) && readsOnly(s->asgnValue().get(), fieldReads);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      // An increment adds no field read but keeps the run going, so reads on both sides of it
      // share one batch.
      return plainTarget(s->incrTarget().get());
    default:
      return false;
  }
}

// Walks the same shapes readsOnly accepts and lists each field once; increments fall to the
// default because their target is a plain variable.
void collectFields(const Node* n, std::vector<int>& out) {
  if (!n) return;
  switch (n->kind()) {
    case nkExprStmt:
      return collectFields(n->esExpr().get(), out);
    case nkAssign:
      return collectFields(n->asgnValue().get(), out);
    case nkField:
      if (int f = constantField(n); f && std::find(out.begin(), out.end(), f) == out.end())
        out.push_back(f);
      return;
    case nkUnary:
      return collectFields(n->unOperand().get(), out);
    case nkBinary:
      collectFields(n->binL().get(), out);
      return collectFields(n->binR().get(), out);
    default:
      return;
  }
}

}  // namespace

size_t fieldBatchRunEnd(const NodeList& list, size_t i, const AnalysisResult& analysis) {
  // Operators a program defines for its own types run its code.
  if (hasOperatorImpls(analysis)) return i;
  size_t end = i;
  int reads = 0;
  while (end < list.size() && runStatement(list[end].get(), reads)) ++end;
  // Reads are counted, not distinct fields: x = $1 * $1 counts two and opens a batch over one
  // field, while a lone x = $1 returns i.
  return reads >= 2 ? end : i;
}

// The batch lives in the shared emitter state, so one is open at a time. The fields listed here
// are only candidates; batchedFieldNum fills used while the run is lowered.
void openFieldBatch(const NodeList& list, size_t i, size_t end, LowerCtx& cx) {
  FieldNumBatch& b = cemitState().fieldBatch;
  b.open = true;
  b.name = "_awk_fn_" + std::to_string(cx.nextTemp());
  b.fields.clear();
  b.used.clear();
  for (size_t k = i; k < end; ++k) collectFields(list[k].get(), b.fields);
}

void closeFieldBatch(CLines& run, const LowerCtx& out) {
  FieldNumBatch& b = cemitState().fieldBatch;
  b.open = false;
  // No read of the run asked for a number from the batch, so its lines go out unchanged, without
  // the call or the braces.
  if (b.used.empty()) {
    for (std::string& l : run) out.lines->push_back(std::move(l));
    return;
  }
  std::string n = std::to_string(b.used.size());
  std::string list;
  for (int f : b.used) list += (list.empty() ? "" : ", ") + std::to_string(f);
  // The braces keep both arrays local to the run. With used holding 3 then 1, the index array is
  // {3, 1} and the run's lines read $1 as element 1.
  out.line("{");
  out.line("  static const int " + b.name + "_at[" + n + "] = {" + list + "};");
  out.line("  double " + b.name + "[" + n + "];");
  out.line("  ombrix_fields_num(" + b.name + "_at, " + n + ", " + b.name + ");");
  for (std::string& l : run) out.lines->push_back("  " + l);
  out.line("}");
}

std::string batchedFieldNum(const Node* field) {
  FieldNumBatch& b = cemitState().fieldBatch;
  if (!b.open) return "";
  int k = constantField(field);
  if (k == 0 || std::find(b.fields.begin(), b.fields.end(), k) == b.fields.end()) return "";
  auto at = std::find(b.used.begin(), b.used.end(), k);
  // Fields are only appended, in order of first use, so an index already written into a line stays
  // right when later reads add more.
  if (at == b.used.end()) at = b.used.insert(b.used.end(), k);
  return b.name + "[" + std::to_string(at - b.used.begin()) + "]";
}

}  // namespace ombrix
