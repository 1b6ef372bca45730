// The syntax tree dump. Each group routine turns one node into a sequence of
// text pieces and child nodes; a work stack expands the children, so a long
// concatenation chain dumps without one native frame per level.
#include "frontend/tree/ast_dump.hpp"

#include <string_view>
#include <vector>

namespace ombrix {

namespace {

// Prints a syntax tree as one line of prefix text without recursing on tree depth. dumpAst keeps a
// stack of pieces, each either finished text or a child node still to expand. It pops one piece at
// a time: text goes straight to the result, while a node goes through dumpNode to the group
// routine for its kind. That routine writes the node's pieces, in reading order, through Out into
// a scratch list. dumpAst then pushes them back in reverse, so the leftmost child is expanded
// next. Text is held as views, so the tree must stay alive and unchanged during the dump.
struct Piece {
  const Node* node;       // child to expand, when isNode
  std::string_view text;  // literal or stored text otherwise
  bool isNode;
};

// Collects the pieces of one node in reading order. It holds a reference to the caller's vector,
// so one Out serves the whole dump while that vector is cleared and refilled between nodes.
class Out {
 public:
  explicit Out(std::vector<Piece>& v) : v_(v) {}
  // Stores a view, not a copy: the characters must still exist when dumpAst pops the piece, which
  // can be long after the group routine has returned. A literal or a string stored in the tree
  // qualifies; a string built on the spot would not.
  void t(std::string_view s) { v_.push_back({nullptr, s, false}); }
  // Records the bare pointer without taking a share of the node. A null child is allowed here and
  // comes out as "nil" when it is popped.
  void d(const NodeRef& n) { v_.push_back({n.get(), {}, true}); }
  void d(const Node* n) { v_.push_back({n, {}, true}); }
  // For each e: a space and D(e).
  void each(const NodeList& l) {
    for (const NodeRef& e : l) {
      t(" ");
      d(e);
    }
  }
  // Puts sep between entries and not at the ends: "a" and "b" with "," give "a,b", and an empty
  // list writes nothing.
  void joined(const StrList& l, std::string_view sep) {
    for (size_t i = 0; i < l.size(); ++i) {
      if (i) t(sep);
      t(l[i]);
    }
  }

 private:
  std::vector<Piece>& v_;
};

// Writes the form of a top-level item. Optional parts are tested here and left out with their
// leading space when absent, because passing a null child to d would print "nil" instead.
void dumpDeclaration(const Node& n, Out& o) {
  switch (n.kind()) {
    case nkProgram:
      o.t("(program");
      o.each(n.items());
      o.t(")");
      break;
    case nkFunctionDef:
      o.t("(func ");
      o.t(n.fnName());
      o.t(" (");
      o.joined(n.fnParams(), " ");
      o.t(") ");
      o.d(n.fnBody());
      o.t(")");
      break;
    case nkExternDef:
      o.t("(extern ");
      o.t(n.extAwkName());
      o.t(" -> ");
      // The extern form carries the return type's kind and no parameter types, so two externs that
      // differ in parameters alone dump alike.
      o.t(externTypeName(n.extRetType().kind));
      o.t(")");
      break;
    case nkExport:
      o.t("(export ");
      o.t(n.exName());
      if (n.exInit()) {
        o.t(" ");
        o.d(n.exInit());
      }
      o.t(")");
      break;
    case nkMacroDef:
      o.t(n.macroConst() ? "(macro-const " : "(macro-def ");
      o.t(n.macroName());
      o.t(" \"");
      o.t(n.macroValue());
      o.t("\")");
      break;
    case nkMacroUndef:
      o.t("(macro-undef ");
      o.t(n.macroUndefName());
      o.t(")");
      break;
    case nkCompileIf: {
      o.t("(compile-if");
      const NodeList& conds = n.compileConds();
      const std::vector<NodeList>& bodies = n.compileBodies();
      // Conditions and bodies are parallel lists matched by index. The bounds test lets a
      // condition without a body print as a branch with no statements, and a null condition prints
      // as "nil".
      for (size_t i = 0; i < conds.size(); ++i) {
        o.t(" (branch ");
        o.d(conds[i]);
        if (i < bodies.size()) o.each(bodies[i]);
        o.t(")");
      }
      o.t(")");
      break;
    }
    case nkMacroError:
      o.t("(macro-error \"");
      o.t(n.macroErrorMsg());
      o.t("\")");
      break;
    case nkMacroRequireEnv:
      o.t("(macro-require-env ");
      o.t(n.macroEnvName());
      o.t(")");
      break;
    case nkMacroDnl:
      o.t("(macro-dnl)");
      break;
    case nkMacroPragma:
      o.t("(macro-pragma ");
      o.t(n.pragmaName());
      o.t(" \"");
      o.t(n.pragmaValue());
      o.t("\")");
      break;
    case nkTypeExhaustive:
      o.t("(type-exhaustive ");
      o.t(n.exEnumName());
      o.t(" missing:");
      o.joined(n.exMissing(), ",");
      o.t(")");
      break;
    // Struct, enum and trait forms hold the name alone, so a change to their members does not show
    // in the dump.
    case nkStructDef:
      o.t("(struct ");
      o.t(n.structName());
      o.t(")");
      break;
    case nkEnumDef:
      o.t("(enum ");
      o.t(n.enumName());
      o.t(")");
      break;
    case nkTraitDef:
      o.t("(trait ");
      o.t(n.traitName());
      o.t(")");
      break;
    case nkImplDef:
      o.t("(impl ");
      // An inherent impl has no trait to name, so it prints "(impl T)" where a trait's prints
      // "(impl Tr for T)".
      if (!n.implIsInherent()) {
        o.t(n.implTraitName());
        o.t(" for ");
      }
      o.t(n.implTypeName());
      o.t(")");
      break;
    case nkNamespaceActor:
      o.t("(namespace-actor ");
      o.joined(n.nsActorPath(), ".");
      o.each(n.nsActorItems());
      o.t(")");
      break;
    case nkRule:
      o.t("(rule ");
      // The name is optional and sits between "#/" and "/ ", so a named rule and an unnamed one
      // with the same pattern and action give different text.
      if (!n.ruleName().empty()) {
        o.t("#/");
        o.t(n.ruleName());
        o.t("/ ");
      }
      o.d(n.rulePattern());
      o.t(" ");
      // A rule without an action prints the word "default", not "nil": an always pattern alone
      // gives "(rule always default)".
      if (n.ruleAction())
        o.d(n.ruleAction());
      else
        o.t("default");
      o.t(")");
      break;
    case nkRegisterPatterns:
      o.t("(register_patterns ");
      // The quotes tell a file target from a target given by name, which would otherwise print the
      // same.
      if (n.regIsFile()) o.t("\"");
      o.t(n.regTarget());
      if (n.regIsFile()) o.t("\"");
      o.t(")");
      break;
    default:
      break;
  }
}

// Writes a rule's pattern. An expression pattern adds no wrapper of its own, so it dumps exactly
// as the bare expression does.
void dumpPattern(const Node& n, Out& o) {
  switch (n.kind()) {
    case nkPatBegin:
      o.t("BEGIN");
      break;
    case nkPatEnd:
      o.t("END");
      break;
    case nkPatSignal:
      o.t("(:");
      o.t(n.sigName());
      o.t(":)");
      break;
    case nkPatHatch:
      o.t("HATCH");
      if (!n.hatchParams().empty()) {
        o.t("(");
        o.joined(n.hatchParams(), ", ");
        o.t(")");
      }
      break;
    case nkPatAlways:
      o.t("always");
      break;
    case nkPatExpr:
      o.d(n.peExpr());
      break;
    case nkPatRange:
      o.t("(range ");
      o.d(n.prFrom());
      o.t(" ");
      o.d(n.prTo());
      o.t(")");
      break;
    default:
      break;
  }
}

// Shared by print and printf. The head brings its own opening parenthesis, and this routine adds
// the closing one. The target is printed just when there is a redirection, so a plain print of x
// gives "(print x)" with no "nil" after it.
void dumpOutput(std::string_view head, const NodeList& args, RedirectKind rk, const NodeRef& target,
                Out& o) {
  o.t(head);
  o.each(args);
  if (rk != rkNone) {
    o.t(" ");
    o.t(redirectSymbol(rk));
    o.t(" ");
    o.d(target);
  }
  o.t(")");
}

// Writes a statement's form. Loop headers, exit and return pass their children unconditionally, so
// an empty slot shows as "nil" and the positions stay fixed; else branches, initialisers and
// assert messages are dropped when absent.
void dumpStatement(const Node& n, Out& o) {
  switch (n.kind()) {
    case nkBlock:
      o.t(n.blkArena() ? "(arena" : "(block");
      o.each(n.blkStmts());
      o.t(")");
      break;
    case nkLet:
    case nkLocal:
    case nkStatic:
      o.t(n.kind() == nkLet ? "(let " : n.kind() == nkLocal ? "(local " : "(static ");
      // The declaration prints declOriginalName, while a use of a variable prints varName, so the
      // two can differ in one dump. Without an initialiser the form is just "(let x)".
      o.t(n.declOriginalName());
      if (n.declInit()) {
        o.t(" ");
        o.d(n.declInit());
      }
      o.t(")");
      break;
    case nkExprStmt:
      o.d(n.esExpr());
      break;
    case nkPrint:
      dumpOutput("(print", n.prArgs(), n.prRedirect(), n.prTarget(), o);
      break;
    case nkPrintf:
      dumpOutput("(printf", n.pfArgs(), n.pfRedirect(), n.pfTarget(), o);
      break;
    case nkIf:
      o.t("(if ");
      o.d(n.ifCond());
      o.t(" ");
      o.d(n.ifThen());
      if (n.ifElse()) {
        o.t(" else ");
        o.d(n.ifElse());
      }
      o.t(")");
      break;
    case nkWhile:
      o.t("(while ");
      o.d(n.whCond());
      o.t(" ");
      o.d(n.whBody());
      o.t(")");
      break;
    case nkDoWhile:
      o.t("(do ");
      o.d(n.dwBody());
      o.t(" while ");
      o.d(n.dwCond());
      o.t(")");
      break;
    case nkForC:
      o.t("(for ");
      // The header slots always appear, so a loop with an empty header reads "(for nil nil nil "
      // and then its body.
      o.d(n.fcInit());
      o.t(" ");
      o.d(n.fcCond());
      o.t(" ");
      o.d(n.fcPost());
      o.t(" ");
      o.d(n.fcBody());
      o.t(")");
      break;
    case nkForIn:
      o.t("(for-in ");
      o.t(n.fiVar());
      o.t(" ");
      o.t(n.fiArr());
      o.t(" ");
      o.d(n.fiBody());
      o.t(")");
      break;
    case nkBreak:
      o.t("break");
      break;
    case nkContinue:
      o.t("continue");
      break;
    case nkNext:
      o.t("next");
      break;
    case nkNextfile:
      o.t("nextfile");
      break;
    case nkExit:
      o.t("(exit ");
      o.d(n.exCode());
      o.t(")");
      break;
    case nkAssert:
      o.t("(assert ");
      o.d(n.assertCond());
      if (n.assertMsg()) {
        o.t(" ");
        o.d(n.assertMsg());
      }
      o.t(")");
      break;
    case nkReturn:
      o.t("(return ");
      o.d(n.retVal());
      o.t(")");
      break;
    case nkDelete:
      o.t("(delete ");
      o.t(n.delArr());
      // With no subscripts this adds nothing, so deleting the whole array gives "(delete a)" and
      // deleting one element gives "(delete a i)".
      o.each(n.delIndices());
      o.t(")");
      break;
    case nkFreeze:
      o.t("(freeze ");
      o.d(n.freezeTarget());
      o.t(")");
      break;
    case nkSelect:
      o.t("(select");
      // Guards are written in their stored order, so two selects with the same guards in another
      // order dump differently.
      for (const SelectGuard& g : n.selGuards()) {
        switch (g.sgKind) {
          case sgkSend:
            o.t(" (send ");
            o.d(g.sgChan);
            o.t(" ");
            o.d(g.sgValue);
            o.t(" ");
            o.d(g.sgBlock);
            o.t(")");
            break;
          case sgkDefault:
            o.t(" (default ");
            o.d(g.sgBlock);
            o.t(")");
            break;
          case sgkRecv:
            o.t(" (recv ");
            o.d(g.sgChan);
            o.t(" as ");
            o.t(g.sgBind);
            o.t(" ");
            o.d(g.sgBlock);
            o.t(")");
            break;
        }
      }
      o.t(")");
      break;
    default:
      break;
  }
}

// Appends the source of a getline or getval. Modes other than file and command add nothing, and
// the source node is then not looked at.
void dumpGetSource(GetlineMode mode, const NodeRef& source, Out& o) {
  if (mode == gmFile) {
    o.t(" < ");
    o.d(source);
  } else if (mode == gmCmd) {
    o.t(" pipe< ");
    o.d(source);
  }
}

void dumpCallForm(const Node& n, Out& o) {
  switch (n.kind()) {
    case nkCall:
      // The prefix keeps a built-in apart from a user function of the same name. Argument names,
      // where a call has them, are not part of the form.
      o.t(n.callIsBuiltin() ? "(builtin:" : "(call:");
      o.t(n.callName());
      o.each(n.callArgs());
      o.t(")");
      break;
    case nkGetline:
      o.t("(getline");
      if (n.glTarget()) {
        o.t(" ");
        o.d(n.glTarget());
      }
      dumpGetSource(n.glMode(), n.glSource(), o);
      o.t(")");
      break;
    case nkGetval:
      o.t("(getval ");
      o.d(n.gvTarget());
      // The optional parts carry labels, so a getval with just a byte count cannot be read as one
      // with just a timeout.
      if (n.gvTimeout()) {
        o.t(" timeout=");
        o.d(n.gvTimeout());
      }
      if (n.gvNbytes()) {
        o.t(" nbytes=");
        o.d(n.gvNbytes());
      }
      dumpGetSource(n.gvMode(), n.gvSource(), o);
      o.t(")");
      break;
    case nkLambda: {
      o.t("(lambda (");
      const StrList& params = n.lamParams();
      const NodeList& defaults = n.lamDefaults();
      for (size_t i = 0; i < params.size(); ++i) {
        if (i) o.t(", ");
        o.t(params[i]);
        // The list of defaults may be shorter than the parameters or hold null entries; either way
        // the parameter prints alone. With a default of 1 on the second of two, the list reads
        // "(a, b=1)".
        if (i < defaults.size() && defaults[i]) {
          o.t("=");
          o.d(defaults[i]);
        }
      }
      o.t(") ");
      o.d(n.lamBody());
      o.t(")");
      break;
    }
    case nkInvoke:
      o.t("(invoke ");
      o.d(n.invCallee());
      o.each(n.invArgs());
      o.t(")");
      break;
    case nkCollectionLit:
      o.t("(coll-");
      o.t(collKindName(n.collKind()));
      if (n.collKind() == ckDict) {
        const NodeList& keys = n.collKeys();
        const NodeList& values = n.collValues();
        for (size_t i = 0; i < keys.size(); ++i) {
          o.t(" ");
          o.d(keys[i]);
          o.t(":");
          // A key with no matching value prints "nil" after the colon, which keeps the access to
          // values within bounds.
          o.d(i < values.size() ? values[i].get() : nullptr);
        }
      } else {
        o.each(n.collElements());
      }
      o.t(")");
      break;
    case nkHatch:
      o.t("(hatch ");
      o.t(n.hatchNs());
      o.each(n.hatchArgs());
      o.t(")");
      break;
    case nkTry:
      o.t("(try ");
      o.d(n.tryExpr());
      o.t(")");
      break;
    default:
      break;
  }
}

// The head must include the opening parenthesis and the space before the child, as in "($ ",
// because this adds just the child and ")".
void prefixForm(std::string_view head, const NodeRef& child, Out& o) {
  o.t(head);
  o.d(child);
  o.t(")");
}

// Here the operator comes bare, unlike in prefixForm. The sum of a and b gives "(+ a b)", and
// nesting alone shows the grouping.
void binaryForm(std::string_view op, const NodeRef& l, const NodeRef& r, Out& o) {
  o.t("(");
  o.t(op);
  o.t(" ");
  o.d(l);
  o.t(" ");
  o.d(r);
  o.t(")");
}

void dumpExpression(const Node& n, Out& o) {
  switch (n.kind()) {
    case nkComptime:
      prefixForm("(comptime ", n.comptimeBody(), o);
      break;
    case nkQuote:
      prefixForm("(quote ", n.quoteBody(), o);
      break;
    case nkMacroInvoke:
      o.t("(macro-invoke ");
      o.t(n.miName());
      o.each(n.miArgs());
      o.t(")");
      break;
    case nkUnquote:
      prefixForm("(unquote ", n.unqExpr(), o);
      break;
    case nkNumber:
      // Prints the literal's text, not its value, so 1 and 1.0 have different dumps although they
      // are equal numbers.
      o.t(n.numText());
      break;
    case nkString:
      o.t("\"");
      o.t(n.strVal());
      o.t("\"");
      break;
    case nkRegex:
      o.t("/");
      o.t(n.reText());
      o.t("/");
      break;
    case nkVar:
      o.t(n.varName());
      break;
    case nkField:
      prefixForm("($ ", n.fldExpr(), o);
      break;
    case nkIndex:
      o.t("(index ");
      o.t(n.idxArr());
      o.each(n.idxIndices());
      o.t(")");
      break;
    case nkBinary:
      binaryForm(binOpSymbol(n.binOp()), n.binL(), n.binR(), o);
      break;
    case nkConcat:
      binaryForm("concat", n.catL(), n.catR(), o);
      break;
    case nkUnary:
      o.t("(");
      o.t(unOpSymbol(n.unOp()));
      o.t(" ");
      o.d(n.unOperand());
      o.t(")");
      break;
    case nkPreIncr:
      prefixForm("(pre++ ", n.incrTarget(), o);
      break;
    case nkPreDecr:
      prefixForm("(pre-- ", n.incrTarget(), o);
      break;
    case nkPostIncr:
      prefixForm("(post++ ", n.incrTarget(), o);
      break;
    case nkPostDecr:
      prefixForm("(post-- ", n.incrTarget(), o);
      break;
    case nkAssign:
      binaryForm(assignOpSymbol(n.asgnOp()), n.asgnTarget(), n.asgnValue(), o);
      break;
    case nkTernary:
      o.t("(?: ");
      o.d(n.ternCond());
      o.t(" ");
      o.d(n.ternThen());
      o.t(" ");
      o.d(n.ternElse());
      o.t(")");
      break;
    case nkRange:
      o.t("(");
      o.d(n.rangeLo());
      // Range bounds stand on either side of the dots with no spaces: "(1..5)", or "(1..<5)" when
      // the upper end is excluded.
      o.t(n.rangeHalfOpen() ? "..<" : "..");
      o.d(n.rangeHi());
      o.t(")");
      break;
    case nkMatch:
      binaryForm(n.matchNeg() ? "!~" : "~", n.matchL(), n.matchR(), o);
      break;
    case nkIn: {
      o.t("(in (");
      const NodeList& idx = n.inIndices();
      // Joined by hand because each would put a space before the first index too. Two indices give
      // "(in (i j) arr)".
      for (size_t i = 0; i < idx.size(); ++i) {
        if (i) o.t(" ");
        o.d(idx[i]);
      }
      o.t(") ");
      o.t(n.inArr());
      o.t(")");
      break;
    }
    case nkCoerce:
      o.t("(coerce ");
      o.t(n.coerceTargetType());
      o.t(" ");
      o.d(n.coerceExpr());
      o.t(")");
      break;
    case nkFieldAccess:
      o.t("(. ");
      o.d(n.faTarget());
      o.t(" ");
      o.t(n.faField());
      o.t(")");
      break;
    case nkSlice:
      o.t("(slice ");
      o.d(n.sliceTarget());
      o.t(" ");
      o.d(n.sliceStart());
      o.t(" ");
      o.d(n.sliceEnd());
      o.t(")");
      break;
    default:
      break;
  }
}

// Picks the group routine by where the kind falls in the NodeKind enum, so reordering or inserting
// enumerators can move a kind to another routine. Register-patterns, select, hatch and try lie
// outside their group's range and are named one by one. A kind its routine has no case for adds no
// pieces and vanishes from the dump.
void dumpNode(const Node& n, Out& o) {
  NodeKind k = n.kind();
  if (k <= nkRule || k == nkRegisterPatterns)
    dumpDeclaration(n, o);
  else if (k >= nkPatBegin && k <= nkPatRange)
    dumpPattern(n, o);
  else if ((k >= nkBlock && k <= nkFreeze) || k == nkSelect)
    dumpStatement(n, o);
  else if ((k >= nkCall && k <= nkCollectionLit) || k == nkHatch || k == nkTry)
    dumpCallForm(n, o);
  else
    dumpExpression(n, o);
}

}  // namespace

std::string dumpAst(const Node* root) {
  std::string out;
  std::vector<Piece> stack{{root, {}, true}};
  std::vector<Piece> form;
  Out o(form);
  while (!stack.empty()) {
    // The piece is copied before the pop, since the pushes below may move the stack's storage.
    Piece p = stack.back();
    stack.pop_back();
    if (!p.isNode) {
      out.append(p.text);
      continue;
    }
    if (!p.node) {
      out.append("nil");
      continue;
    }
    // The scratch list is emptied, not replaced: o refers to this very vector, and its storage is
    // reused for the next node.
    form.clear();
    dumpNode(*p.node, o);
    // Text before the form's first child needs no trip through the stack.
    size_t first = 0;
    while (first < form.size() && !form[first].isNode) out.append(form[first++].text);
    // Pushed last to first so that pieces pop in reading order. For "(+ a b)" the text before a is
    // already written; then ")", b, " " and a are pushed, so a is expanded fully before the space
    // and b.
    for (size_t i = form.size(); i-- > first;) stack.push_back(form[i]);
  }
  return out;
}

}  // namespace ombrix
