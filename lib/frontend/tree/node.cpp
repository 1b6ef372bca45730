// Payload management of syntax tree nodes: creation, cloning, kind change in
// place, and release. Release drains dead nodes through an explicit work
// stack, so dropping a million-deep chain never recurses once per level.
#include "frontend/tree/node.hpp"

#include <string>
#include <type_traits>
#include <vector>

namespace ombrix {

namespace {

// clang-format off
#define OMBRIX_LAYOUT_TYPES(X)                                               \
  X(ProgramFields) X(FunctionDefFields) X(ExternDefFields) X(ExportFields)   \
  X(MacroDefFields) X(MacroUndefFields) X(CompileIfFields)                   \
  X(MacroErrorFields) X(MacroRequireEnvFields) X(MacroPragmaFields)          \
  X(TypeExhaustiveFields) X(StructDefFields) X(EnumDefFields)                \
  X(TraitDefFields) X(ImplDefFields) X(NamespaceActorFields) X(RuleFields)   \
  X(PatBeginFields) X(PatSignalFields) X(PatHatchFields) X(PatExprFields)    \
  X(PatRangeFields) X(BlockFields) X(DeclFields) X(ExprStmtFields)           \
  X(PrintFields) X(PrintfFields) X(IfFields) X(WhileFields)                  \
  X(DoWhileFields) X(ForCFields) X(ForInFields) X(ExitFields)                \
  X(AssertFields) X(ReturnFields) X(DeleteFields) X(FreezeFields)            \
  X(RegisterPatternsFields) X(SelectFields) X(ComptimeFields)                \
  X(QuoteFields) X(MacroInvokeFields) X(UnquoteFields) X(NumberFields)       \
  X(StringFields) X(RegexFields) X(VarFields) X(FieldFields) X(IndexFields)  \
  X(BinaryFields) X(ConcatFields) X(UnaryFields) X(IncrFields)               \
  X(AssignFields) X(TernaryFields) X(RangeFields) X(MatchFields) X(InFields) \
  X(CallFields) X(GetlineFields) X(GetvalFields) X(LambdaFields)             \
  X(InvokeFields) X(CollectionLitFields) X(CoerceFields)                     \
  X(FieldAccessFields) X(HatchFields) X(SliceFields) X(TryFields)
// clang-format on

// Calls f with a typed null pointer naming the layout's payload struct;
// lyNone (no payload) calls nothing and gives the default result.
template <class R, class F>
R withLayout(NodeLayout ly, R none, F&& f) {
  // Expands to one case per struct in OMBRIX_LAYOUT_TYPES. A payload struct left out of that list
  // would land in the default: its nodes would get a null payload, which Node::fields dereferences
  // without a test.
  switch (ly) {
#define OMBRIX_CASE(T) \
  case T::layout:      \
    return f(static_cast<T*>(nullptr));
    OMBRIX_LAYOUT_TYPES(OMBRIX_CASE)
#undef OMBRIX_CASE
    default:
      return none;
  }
}

void* createPayload(NodeLayout ly) {
  // The parentheses in `new T()` value-initialise, so members without an initialiser of their own
  // start at zero too.
  return withLayout<void*>(
      ly, nullptr, [](auto* tag) -> void* { return new std::remove_pointer_t<decltype(tag)>(); });
}

void* clonePayload(NodeLayout ly, const void* p) {
  if (!p) return nullptr;
  return withLayout<void*>(ly, nullptr, [p](auto* tag) -> void* {
    using T = std::remove_pointer_t<decltype(tag)>;
    // The copy constructor decides what is shared: a NodeRef copy refers to the same child, a
    // CacheCell brings its current value along, and an ObjectCache starts empty.
    return new T(*static_cast<const T*>(p));
  });
}

void deletePayload(NodeLayout ly, void* p) {
  if (!p) return;
  // The void pointer has to be cast back to its real struct for the right destructor to run, so ly
  // must be the layout p was created with. The 0 is only there because withLayout returns a value.
  withLayout<int>(ly, 0, [p](auto* tag) {
    delete static_cast<std::remove_pointer_t<decltype(tag)>*>(p);
    return 0;
  });
}

// Nodes whose last reference is gone, waiting to be freed. The list lives on
// the stack of the thread's outermost release and is reached through a plain
// thread-local pointer, so a tree held by a static object can still be freed
// at exit, after the thread's own objects are gone; a release that happens
// while the thread drains only queues.
thread_local std::vector<Node*>* tDead = nullptr;

// Must run inside withDeadList, since it pushes through tDead. The reference is emptied first and
// its count dropped by hand. fetch_sub gives the old value: with 2 holders it returns 2 and the
// node lives on, with 1 it returns 1 and the node is queued. A node held by several fields is
// therefore queued once, by the last of them. The acquire-release order makes other threads'
// earlier writes to the node visible before it is freed.
void detachOne(NodeRef& r) {
  Node* c = r.detach();
  if (c && c->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) tDead->push_back(c);
}
void detachList(NodeList& l) {
  // The list keeps its length but holds empty references afterwards; its storage goes with the
  // payload.
  for (NodeRef& r : l) detachOne(r);
}

// Takes every node reference out of a payload (listed or not), queueing the
// children that thereby die, so that deleting the payload frees no node.
void detachChildren(NodeLayout ly, void* raw) {
  if (!raw) return;
#define ONE(T, f) detachOne(static_cast<T*>(raw)->f)
#define LIST(T, f) detachList(static_cast<T*>(raw)->f)
  // A NodeRef or NodeList added to a payload struct needs a line here as well, or deleting the
  // payload will release that child itself.
  switch (ly) {
    case lyProgram:
      LIST(ProgramFields, items);
      LIST(ProgramFields, traitMethodsForValidation);
      break;
    case lyFunctionDef:
      ONE(FunctionDefFields, fnBody);
      ONE(FunctionDefFields, fnStacklessSelfCall);
      ONE(FunctionDefFields, fnLeafExpr);
      break;
    case lyExport:
      ONE(ExportFields, exInit);
      break;
    case lyCompileIf: {
      auto* p = static_cast<CompileIfFields*>(raw);
      detachList(p->compileConds);
      // The bodies are a list of lists, which the LIST macro cannot take in one step.
      for (NodeList& b : p->compileBodies) detachList(b);
      break;
    }
    case lyTraitDef:
      LIST(TraitDefFields, traitMethods);
      break;
    case lyImplDef:
      LIST(ImplDefFields, implMethods);
      break;
    case lyNamespaceActor:
      LIST(NamespaceActorFields, nsActorItems);
      break;
    case lyRule:
      ONE(RuleFields, rulePattern);
      ONE(RuleFields, ruleAction);
      break;
    case lyPatExpr:
      ONE(PatExprFields, peExpr);
      break;
    case lyPatRange:
      ONE(PatRangeFields, prFrom);
      ONE(PatRangeFields, prTo);
      break;
    case lyBlock:
      LIST(BlockFields, blkStmts);
      LIST(BlockFields, blkLetDecls);
      break;
    case lyDecl:
      ONE(DeclFields, declInit);
      break;
    case lyExprStmt:
      ONE(ExprStmtFields, esExpr);
      break;
    case lyPrint:
      LIST(PrintFields, prArgs);
      ONE(PrintFields, prTarget);
      break;
    case lyPrintf:
      LIST(PrintfFields, pfArgs);
      ONE(PrintfFields, pfTarget);
      break;
    case lyIf:
      ONE(IfFields, ifCond);
      ONE(IfFields, ifThen);
      ONE(IfFields, ifElse);
      break;
    case lyWhile:
      ONE(WhileFields, whCond);
      ONE(WhileFields, whBody);
      break;
    case lyDoWhile:
      ONE(DoWhileFields, dwBody);
      ONE(DoWhileFields, dwCond);
      break;
    case lyForC:
      ONE(ForCFields, fcInit);
      ONE(ForCFields, fcCond);
      ONE(ForCFields, fcPost);
      ONE(ForCFields, fcBody);
      LIST(ForCFields, fcLetDecls);
      break;
    case lyForIn:
      ONE(ForInFields, fiBody);
      break;
    case lyExit:
      ONE(ExitFields, exCode);
      break;
    case lyAssert:
      ONE(AssertFields, assertCond);
      ONE(AssertFields, assertMsg);
      break;
    case lyReturn:
      ONE(ReturnFields, retVal);
      break;
    case lyDelete:
      LIST(DeleteFields, delIndices);
      break;
    case lyFreeze:
      ONE(FreezeFields, freezeTarget);
      break;
    case lySelect:
      // The references sit inside the guard records, so each guard is opened up in turn.
      for (SelectGuard& g : static_cast<SelectFields*>(raw)->selGuards) {
        detachOne(g.sgChan);
        detachOne(g.sgValue);
        detachOne(g.sgBlock);
      }
      break;
    case lyComptime:
      ONE(ComptimeFields, comptimeBody);
      break;
    case lyQuote:
      ONE(QuoteFields, quoteBody);
      break;
    case lyMacroInvoke:
      LIST(MacroInvokeFields, miArgs);
      break;
    case lyUnquote:
      ONE(UnquoteFields, unqExpr);
      break;
    case lyField:
      ONE(FieldFields, fldExpr);
      break;
    case lyIndex:
      LIST(IndexFields, idxIndices);
      break;
    case lyBinary:
      ONE(BinaryFields, binL);
      ONE(BinaryFields, binR);
      break;
    case lyConcat:
      ONE(ConcatFields, catL);
      ONE(ConcatFields, catR);
      break;
    case lyUnary:
      ONE(UnaryFields, unOperand);
      break;
    case lyIncr:
      ONE(IncrFields, incrTarget);
      break;
    case lyAssign:
      ONE(AssignFields, asgnTarget);
      ONE(AssignFields, asgnValue);
      break;
    case lyTernary:
      ONE(TernaryFields, ternCond);
      ONE(TernaryFields, ternThen);
      ONE(TernaryFields, ternElse);
      break;
    case lyRange:
      ONE(RangeFields, rangeLo);
      ONE(RangeFields, rangeHi);
      break;
    case lyMatch:
      ONE(MatchFields, matchL);
      ONE(MatchFields, matchR);
      break;
    case lyIn:
      LIST(InFields, inIndices);
      break;
    case lyCall:
      // callTarget is left alone: it is a plain pointer that holds no count, so dropping one for
      // it would free a function its table still owns.
      LIST(CallFields, callArgs);
      break;
    case lyGetline:
      ONE(GetlineFields, glTarget);
      ONE(GetlineFields, glSource);
      break;
    case lyGetval:
      ONE(GetvalFields, gvTarget);
      ONE(GetvalFields, gvSource);
      ONE(GetvalFields, gvTimeout);
      ONE(GetvalFields, gvNbytes);
      break;
    case lyLambda:
      LIST(LambdaFields, lamDefaults);
      ONE(LambdaFields, lamBody);
      break;
    case lyInvoke:
      ONE(InvokeFields, invCallee);
      LIST(InvokeFields, invArgs);
      break;
    case lyCollectionLit:
      LIST(CollectionLitFields, collElements);
      LIST(CollectionLitFields, collKeys);
      LIST(CollectionLitFields, collValues);
      break;
    case lyCoerce:
      ONE(CoerceFields, coerceExpr);
      break;
    case lyFieldAccess:
      ONE(FieldAccessFields, faTarget);
      break;
    case lyHatch:
      LIST(HatchFields, hatchArgs);
      break;
    case lySlice:
      ONE(SliceFields, sliceTarget);
      ONE(SliceFields, sliceStart);
      ONE(SliceFields, sliceEnd);
      break;
    case lyTry:
      ONE(TryFields, tryExpr);
      break;
    // What remains holds no node references, such as the layouts for numbers, strings and
    // variables.
    default:
      break;
  }
#undef ONE
#undef LIST
}

// Runs `start` with the thread's dead list, then, when this is the outermost
// release, frees everything queued until the list is empty.
template <class F>
void withDeadList(F start) {
  // A drain is already running further up this thread's stack. Adding to its list is enough, as
  // its loop goes on until the list is empty; a second loop here would bring the recursion back.
  if (tDead) {
    start(*tDead);
    return;
  }
  std::vector<Node*> list;
  // Declared after the list and so destroyed before it: tDead is null again by the time the vector
  // goes, also when an exception leaves this function.
  struct Reset {
    ~Reset() { tDead = nullptr; }
  } reset;
  tDead = &list;
  start(list);
  while (!list.empty()) {
    // The node is taken off before its children are detached, because that pushes to the same
    // vector. For a chain a, b, c the list goes [a], [b], [c], empty, with the native stack no
    // deeper for c than for a.
    Node* n = list.back();
    list.pop_back();
    detachChildren(n->layout(), n->rawPayload());
    // ~Node calls disposePayload again, but the references were emptied just above, so that nested
    // call finds nothing to queue and only deletes the payload.
    delete n;
  }
}

// Frees a payload without recursing into the subtrees it held.
void disposePayload(NodeLayout ly, void* p) {
  if (!p) return;
  // Only the emptied shell is left for deletePayload. In an outermost call the children are
  // already freed when this returns; in a nested one they wait in the outer list.
  withDeadList([&](std::vector<Node*>&) { detachChildren(ly, p); });
  deletePayload(ly, p);
}

// Both constructors hand this to RtObject as the destroy function. It leaves the count alone and
// only queues the node, so a release in the middle of a drain returns at once.
void destroyNodeObject(RtObject* obj) {
  withDeadList([&](std::vector<Node*>& l) { l.push_back(static_cast<Node*>(obj)); });
}

}  // namespace

// Has to leave by throwing: it is declared noreturn, and Node::fields would go on to read the
// payload as the wrong struct. Asking a node of another kind for binL gives "field 'binL' is not
// accessible for type 'Node' using 'kind = ...'".
void nodeFieldDefect(const char* field, NodeKind kind) {
  std::string msg = "field '";
  msg += field;
  msg += "' is not accessible for type 'Node' using 'kind = ";
  msg += nodeKindName(kind);
  msg += "'";
  throw NodeDefect(msg);
}

// Does not check the kind: one out of range maps to lyNone and yields a node with a null payload,
// which is why newNode tests it first.
Node::Node(NodeKind kind)
    : RtObject(RtTag::rtSyntaxTree, &destroyNodeObject),
      kind_(kind),
      payload_(createPayload(layoutOfKind(kind))) {}

// Takes ownership of a payload that must already have the layout of kind.
Node::Node(NodeKind kind, void* payload) noexcept
    : RtObject(RtTag::rtSyntaxTree, &destroyNodeObject), kind_(kind), payload_(payload) {}

// The layout is worked out from kind_, so kind_ and payload_ must always change together.
Node::~Node() { disposePayload(layoutOfKind(kind_), payload_); }

void Node::changeKind(NodeKind kind) {
  if (kind >= kNodeKindCount) throw TreeError("invalid node kind");
  NodeLayout oldLy = layoutOfKind(kind_);
  NodeLayout newLy = layoutOfKind(kind);
  // Cleared before the layout test, since facts about the old kind are void even when the payload
  // stays.
  intFacts = 0;
  // Between kinds such as nkLet and nkLocal, which share lyDecl, the name, initialiser and other
  // fields survive.
  if (oldLy == newLy) {
    kind_ = kind;
    return;
  }
  // Allocated before anything is replaced, so if this throws the node still has its old kind and a
  // matching payload. References obtained earlier from the field accessors dangle once the old
  // payload is disposed of.
  void* fresh = createPayload(newLy);
  void* old = payload_;
  payload_ = fresh;
  kind_ = kind;
  disposePayload(oldLy, old);
}

NodeRef newNode(NodeKind kind) {
  if (kind >= kNodeKindCount) throw TreeError("invalid node kind");
  return NodeRef(new Node(kind));
}

// Copies field by field, so a new header field must be added here or copies lose it. The kind, the
// payload and the reference count are not touched.
static void copyHeader(Node& dst, const Node& src) {
  dst.line = src.line;
  dst.col = src.col;
  dst.srcFile = src.srcFile;
  dst.typeParams = src.typeParams;
  dst.isTailCall = src.isTailCall;
  dst.desugared = src.desugared;
  dst.overflowMode = src.overflowMode;
  dst.noVectorize = src.noVectorize;
  dst.typeModeExplicit = src.typeModeExplicit;
  // Facts decided on the old contents (a copy starts without any).
  dst.intFacts = 0;
}

NodeRef shallowCopyNode(const Node& source) {
  void* p = clonePayload(source.layout(), source.payload_);
  NodeRef n(new Node(source.kind_, p));
  copyHeader(*n, source);
  return n;
}

void assignNodeContents(Node& target, const Node& source) {
  if (&target == &source) return;
  // Clone first: the old payload may hold the last other reference to a
  // node that source still reaches.
  void* fresh = clonePayload(source.layout(), source.payload_);
  copyHeader(target, source);
  // Still the old layout, because copyHeader leaves kind_ as it was.
  NodeLayout oldLy = target.layout();
  void* old = target.payload_;
  target.payload_ = fresh;
  target.kind_ = source.kind_;
  // Must come last: source may itself hang below the old payload. When a wrapper node is
  // overwritten with its only child, this call can free that child, whose header, fields and kind
  // have all been read by now.
  disposePayload(oldLy, old);
}

}  // namespace ombrix
