// The front end writes every `case` statement as a block of generated
// variables and guarded ifs; these recognise the two shapes it writes (the
// chain whose arms never run on, and the one with a hit flag) so that the
// emitter can write them back as a compact chain or a TypeScript switch.
#pragma once

#include <string>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

// One arm of a recognised case statement, in source order.
struct CaseArm {
  NodeRef cond;  // the label test; nil for the default arm
  NodeList body;
  NodeRef guard;  // the condition over `tail` (first-match chains only)
  NodeList tail;
  std::string typeName;  // the struct of a variant arm, else empty
  bool fallsThrough = false;
};

// `v = e` as a statement: the assignment, else null.
const Node* matchPlainAssign(const Node* n);
// A plain assignment to a generated "__ombrix_" + role variable, else null.
const Node* matchRoleAssign(const Node* n, const std::string& role);
bool isAssignOfNumber(const Node* n, const std::string& name, double number);
bool isNotVar(const Node* n, const std::string& name);
// T of StructType(name) == "T", else "".
std::string matchStructTypeTest(const Node* n, const std::string& name);

// The first-match chain: outputs filled when it matches.
bool matchCaseChain(const Node* block, std::string& caseValue, NodeRef& subject,
                    std::vector<CaseArm>& arms);
// The hit-flag shape, whose arms may run on into the next.
bool matchFallthroughSwitch(const Node* block, std::string& caseValue, NodeRef& subject,
                            std::vector<CaseArm>& arms);
bool collectCaseLabels(const Node* cond, const std::string& done, const std::string& hit,
                       NodeList& labels);
NodeRef conjoinLabels(const NodeList& labels);
// The arms as a chain that never runs on, when only labels without
// statements fall through.
bool flattenFallthroughArms(const std::vector<CaseArm>& arms, std::vector<CaseArm>& flat);
// A break that a TypeScript switch around n would take from its loop.
bool hasLoopBreak(const Node* n);
bool anyLoopBreak(const NodeList& stmts);
// The block opens one of the front end's generated shapes (a case
// statement or a collection loop), which must be lowered as one statement.
bool startsDesugaredShape(const Node* block);

}  // namespace ombrix
