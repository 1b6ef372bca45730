// The node frame and the walk of the field tables. Writer and reader keep a
// work stack of nodes whose fields are still to do and visit rows in table
// order and children in stack order, so a node written in full before its
// references is read before them too.
#include "tools/image/node_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "frontend/tree/node_ctors.hpp"
#include "runtime/system/capability.hpp"
#include "tools/image/field_maps.hpp"
#include "tools/image/image_error.hpp"

namespace ombrix {

namespace {

// The first occurrence of a shared node carries kShareKey with its number;
// every later one is a map holding only kRefKey with that number.
constexpr const char* kShareKey = "share";
constexpr const char* kRefKey = "ref";

// A view of one payload field through its table row, without copying. Nothing checks that T is the
// type the row's form stands for, so the caller's case in the switch has to name the right one; a
// mismatch reads the bytes as another type.
template <class T>
T& fieldAt(const FieldRow& row, void* payload) {
  return *static_cast<T*>(row.at(payload));
}

CborRef textArray(const StrList& items) {
  std::vector<CborRef> out;
  out.reserve(items.size());
  for (const std::string& s : items) out.push_back(cborText(s));
  return cborArray(std::move(out));
}

CborRef boolArray(const BoolList& items) {
  std::vector<CborRef> out;
  out.reserve(items.size());
  for (bool b : items) out.push_back(cborBool(b));
  return cborArray(std::move(out));
}

// A missing key and a value of another kind look the same to callers: both give null, which they
// treat as an empty list and not as an error.
const CborValue* arrayAt(const CborValue* map, const char* key) {
  const CborValue* v = cborGet(map, key);
  return v && v->kind == cvkArray ? v : nullptr;
}

// Reads an ordinal that must lie in 0 .. hi. A missing key counts as 0, so it yields the first
// enumerator; with hi = 2 a stored 3 throws before it can be cast to an enum.
int64_t enumValue(const CborValue* map, const char* key, int64_t hi) {
  int64_t v = cborGetInt(map, key, 0);
  if (v < 0 || v > hi) throwNotIn(v, 0, hi);
  return v;
}

// A number whose value is whole and whose text has no point or exponent is
// an integer item; -0.0 keeps its sign as a float.
CborRef numberItem(double x, const std::string& text) {
  // The bounds are -2^63 inclusive and 2^63 exclusive, just the doubles that fit int64_t, since
  // casting one outside that range is undefined. NaN is ruled out by name and infinities fail the
  // bounds, so both go out as floats.
  const bool whole = !std::isnan(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0 &&
                     x == std::trunc(x) && !(x == 0 && std::signbit(x));
  // The spelling decides as well as the value: 1000 written as "1000" becomes an integer item,
  // while "1e3" or "1000.0" stays a float item although the value is equal.
  if (whole && text.find_first_of(".eE") == std::string::npos) return cborInt(int64_t(x));
  return cborFloat(x);
}

// Declared ahead because NodeWriter::writeFields calls it, while the definition follows the class.
bool rowIsSet(const FieldRow& row, void* p, const void* payloadOwner);

// ---- Writer -----------------------------------------------------------------------

class NodeWriter {
 public:
  explicit NodeWriter(std::vector<uint32_t>* narrowingIds) : narrowingIds_(narrowingIds) {}

  // The map returned for the root has only its header until the loop has run. Each popped node
  // fills the map its parent already holds, so tree depth costs heap entries in work_ and not call
  // stack.
  CborRef run(const Node* root) {
    CborRef top = child(root);
    while (!work_.empty()) {
      // The pair is copied out before the pop, since writeFields pushes children onto work_ and
      // may move its storage. The stack is last in, first out: with children a and b, all of b is
      // written before a's fields, so a node under both is written in full under b and as a
      // reference under a.
      auto [node, map] = work_.back();
      work_.pop_back();
      writeFields(node, map);
    }
    return top;
  }

  // Gives the item to put in the parent's slot. A nil child is a null item, a first visit is a map
  // with its header and a place on the work stack, and any later visit is a small reference map.
  CborRef child(const Node* n) {
    if (!n) return cborNull();
    auto [it, fresh] = seen_.try_emplace(n, Seen{});
    if (!fresh) {
      Seen& s = it->second;
      // The number is handed out on the second visit only, and the share key is added to the map
      // written earlier, which the parent already holds. A node reached three times thus gives one
      // full map with share 0 and two maps with ref 0; a node reached once carries no number.
      if (s.id < 0) {
        s.id = nextId_++;
        cborPutInt(s.map, kShareKey, s.id);
      }
      CborRef ref = cborMap();
      cborPutInt(ref, kRefKey, s.id);
      return ref;
    }
    CborRef map = cborMap();
    writeHeader(n, map);
    it->second.map = map;
    // Registering the node in seen_ before its fields are written is what ends the walk even if a
    // descendant points back here: that slot becomes a reference.
    work_.emplace_back(n, map);
    return map;
  }

 private:
  struct Seen {
    CborRef map;
    // Stays -1 until the node is reached a second time.
    int64_t id = -1;
  };

  // Kind, line and column are written in every header. The rest is left out when it equals what
  // NodeReader::child assumes for a missing key (empty source, false flags, omTrap, no type
  // parameters), so a default changed on one side must be changed on the other.
  static void writeHeader(const Node* n, const CborRef& m) {
    cborPut(m, "k", cborUint(n->kind()));
    cborPutInt(m, "ln", n->line);
    cborPutInt(m, "col", n->col);
    if (!n->srcFile.empty()) cborPutStr(m, "src", n->srcFile);
    if (n->isTailCall) cborPutBool(m, "tail", true);
    if (n->desugared) cborPutBool(m, "dsg", true);
    if (n->overflowMode != omTrap) cborPut(m, "overflow", cborUint(n->overflowMode));
    if (n->noVectorize) cborPutBool(m, "novec", true);
    if (n->typeModeExplicit) cborPutBool(m, "types_explicit", true);
    if (!n->typeParams.empty()) cborPut(m, "tparams", serializeTypeParams(n->typeParams));
  }

  CborRef nodeArray(const NodeList& nodes) {
    std::vector<CborRef> out;
    out.reserve(nodes.size());
    for (const NodeRef& c : nodes) out.push_back(child(c.get()));
    return cborArray(std::move(out));
  }

  void writeFields(const Node* n, const CborRef& m) {
    LayoutRows rows = fieldRowsOf(n->layout());
    // The payload accessor needs a non-const node; the writer only reads through this pointer.
    void* p = const_cast<Node*>(n)->rawPayload();
    for (size_t i = 0; i < rows.count; ++i) {
      const FieldRow& row = rows.rows[i];
      // A field with its empty value is dropped to keep the map small. This is sound only while
      // rowIsSet calls "empty" the same value that readRow supplies for a missing key.
      if (row.when == fwSet && !rowIsSet(row, p, n)) continue;
      // Such a row is written only for a block that has its arena flag set, whatever the field
      // holds.
      if (row.when == fwArenaOwned && !n->blkArena()) continue;
      writeRow(row, p, m);
    }
  }

  // Turns one field into one map entry, chosen by the row's form. The switch has no default, so a
  // new form needs a case here, in rowIsSet and in readRow, and in forEachNodeSlot as well if it
  // holds nodes.
  void writeRow(const FieldRow& row, void* p, const CborRef& m) {
    const char* k = row.key;
    switch (row.form) {
      case ffText:
        cborPutStr(m, k, fieldAt<std::string>(row, p));
        return;
      case ffInt:
      case ffArity:
        cborPutInt(m, k, fieldAt<int64_t>(row, p));
        return;
      case ffSlot:
        cborPutInt(m, k, fieldAt<CacheCell<int64_t>>(row, p).load());
        return;
      case ffCaps: {
        const uint32_t caps = fieldAt<uint32_t>(row, p);
        // The bits above the shift are the narrowing id, and 0 means the grant is not narrowed.
        // Ids are gathered only when the caller passed a vector.
        const uint32_t id = caps >> capNarrowingShift;
        if (id != 0 && narrowingIds_) {
          // Inserting at the lower bound keeps the vector sorted and free of duplicates: with 3
          // and 7 present, 5 goes between them and a second 7 changes nothing. A vector passed in
          // with entries must already be sorted.
          auto at = std::lower_bound(narrowingIds_->begin(), narrowingIds_->end(), id);
          if (at == narrowingIds_->end() || *at != id) narrowingIds_->insert(at, id);
        }
        // The value is stored with this process's id still in it; translating the id is left to
        // capsRead on the way back.
        cborPutInt(m, k, caps);
        return;
      }
      case ffBits:
        cborPut(m, k, cborUint(fieldAt<uint64_t>(row, p)));
        return;
      case ffBool:
        cborPutBool(m, k, fieldAt<bool>(row, p));
        return;
      case ffEnum:
        cborPut(m, k, cborUint(*static_cast<uint8_t*>(row.at(p))));
        return;
      case ffNode:
        // Only the child's header is written at this point. Its fields follow when the work stack
        // gets to it.
        cborPut(m, k, child(fieldAt<NodeRef>(row, p).get()));
        return;
      case ffNodeSeq:
        cborPut(m, k, nodeArray(fieldAt<NodeList>(row, p)));
        return;
      case ffNodeSeqSeq: {
        std::vector<CborRef> out;
        for (const NodeList& inner : fieldAt<std::vector<NodeList>>(row, p))
          out.push_back(nodeArray(inner));
        cborPut(m, k, cborArray(std::move(out)));
        return;
      }
      case ffStrSeq:
        cborPut(m, k, textArray(fieldAt<StrList>(row, p)));
        return;
      case ffBoolSeq:
        cborPut(m, k, boolArray(fieldAt<BoolList>(row, p)));
        return;
      case ffType:
        cborPut(m, k, serializePType(fieldAt<TypeExprRef>(row, p).get()));
        return;
      case ffTypeSeq:
        cborPut(m, k, serializePTypeSeq(fieldAt<TypeList>(row, p)));
        return;
      case ffWarnings:
        cborPut(m, k, serializeCompileWarnings(fieldAt<std::vector<CompileWarning>>(row, p)));
        return;
      case ffDiagnostics:
        cborPut(m, k, serializeProgramDiagnostics(fieldAt<std::vector<ProgramDiagnostic>>(row, p)));
        return;
      case ffExternSpec:
        cborPut(m, k, serializeExternTypeSpec(fieldAt<ExternTypeSpec>(row, p)));
        return;
      case ffExternSpecs:
        cborPut(m, k, serializeExternTypeSpecs(fieldAt<std::vector<ExternTypeSpec>>(row, p)));
        return;
      case ffIntTable:
        cborPut(m, k, serializeIntTable(fieldAt<std::map<std::string, int64_t>>(row, p)));
        return;
      case ffParamModes: {
        std::vector<CborRef> out;
        for (ParamMode pm : fieldAt<std::vector<ParamMode>>(row, p)) out.push_back(cborUint(pm));
        cborPut(m, k, cborArray(std::move(out)));
        return;
      }
      case ffModeTable: {
        CborRef t = cborMap();
        for (const auto& [name, mode] : fieldAt<std::map<std::string, ParamMode>>(row, p))
          cborPut(t, name, cborUint(mode));
        cborPut(m, k, t);
        return;
      }
      case ffNumber: {
        // The number's source text is needed beside its value, so the case goes to the whole
        // payload and not through the row's offset. Such a row may therefore stand only in a
        // layout whose payload is NumberFields.
        const auto* num = static_cast<const NumberFields*>(p);
        cborPut(m, k, numberItem(num->numVal, num->numText));
        return;
      }
      case ffGuards: {
        std::vector<CborRef> out;
        for (const SelectGuard& g : fieldAt<std::vector<SelectGuard>>(row, p)) {
          CborRef gm = cborMap();
          cborPut(gm, "gk", cborUint(g.sgKind));
          // Child calls run in the order channel, value, block, and the reader's guard case makes
          // them in the same order. Swapping two on one side would change the stack order, and a
          // reference could then be read before the node it names.
          if (g.sgChan) cborPut(gm, "chan", child(g.sgChan.get()));
          if (g.sgValue) cborPut(gm, "val", child(g.sgValue.get()));
          if (!g.sgBind.empty()) cborPutStr(gm, "bind", g.sgBind);
          if (g.sgBlock) cborPut(gm, "blk", child(g.sgBlock.get()));
          cborPutInt(gm, "gln", g.sgLine);
          cborPutInt(gm, "gcol", g.sgCol);
          out.push_back(gm);
        }
        cborPut(m, k, cborArray(std::move(out)));
        return;
      }
      case ffLibraries: {
        std::vector<CborRef> out;
        for (const LibraryDecl& l : fieldAt<std::vector<LibraryDecl>>(row, p)) {
          CborRef lm = cborMap();
          cborPutStr(lm, "name", l.name);
          cborPutStr(lm, "lib", l.lib);
          // An absent load reads back as ordinal 0, so leaving it out relies on llLazy being that
          // ordinal.
          if (l.load != llLazy) cborPut(lm, "load", cborUint(l.load));
          if (!l.versionMin.empty()) cborPutStr(lm, "vmin", l.versionMin);
          cborPutInt(lm, "line", l.line);
          cborPutInt(lm, "col", l.col);
          out.push_back(lm);
        }
        cborPut(m, k, cborArray(std::move(out)));
        return;
      }
    }
  }

  std::vector<std::pair<const Node*, CborRef>> work_;
  // Keyed by address, so the tree must stay alive and unchanged while the writer works.
  std::unordered_map<const Node*, Seen> seen_;
  int64_t nextId_ = 0;
  std::vector<uint32_t>* narrowingIds_;
};

// Decides whether an fwSet row is worth writing: numbers count as set when non-zero, texts and
// lists when not empty, references when not nil.
bool rowIsSet(const FieldRow& row, void* p, const void*) {
  switch (row.form) {
    case ffText:
      return !fieldAt<std::string>(row, p).empty();
    case ffInt:
      return fieldAt<int64_t>(row, p) != 0;
    case ffArity:
      // A missing arity reads as the parameter count, so a 0 beside
      // parameters (locals a lowering added) must be written.
      return fieldAt<int64_t>(row, p) != 0 ||
             !static_cast<const FunctionDefFields*>(p)->fnParams.empty();
    case ffSlot:
      return fieldAt<CacheCell<int64_t>>(row, p).load() != 0;
    case ffCaps:
      return fieldAt<uint32_t>(row, p) != 0;
    case ffBits:
      return fieldAt<uint64_t>(row, p) != 0;
    case ffBool:
      return fieldAt<bool>(row, p);
    case ffEnum:
      return *static_cast<uint8_t*>(row.at(p)) != 0;
    case ffNode:
      return bool(fieldAt<NodeRef>(row, p));
    case ffNodeSeq:
      return !fieldAt<NodeList>(row, p).empty();
    case ffNodeSeqSeq:
      return !fieldAt<std::vector<NodeList>>(row, p).empty();
    case ffStrSeq:
      return !fieldAt<StrList>(row, p).empty();
    case ffBoolSeq:
      return !fieldAt<BoolList>(row, p).empty();
    case ffType:
      return bool(fieldAt<TypeExprRef>(row, p));
    case ffTypeSeq:
      return !fieldAt<TypeList>(row, p).empty();
    case ffWarnings:
      return !fieldAt<std::vector<CompileWarning>>(row, p).empty();
    case ffDiagnostics:
      return !fieldAt<std::vector<ProgramDiagnostic>>(row, p).empty();
    // This form, numbers and guards have no empty state here and count as set, so an empty guard
    // list is still written as an empty array.
    case ffExternSpec:
      return true;
    case ffExternSpecs:
      return !fieldAt<std::vector<ExternTypeSpec>>(row, p).empty();
    case ffIntTable:
      return !fieldAt<std::map<std::string, int64_t>>(row, p).empty();
    case ffParamModes:
      return !fieldAt<std::vector<ParamMode>>(row, p).empty();
    case ffModeTable:
      return !fieldAt<std::map<std::string, ParamMode>>(row, p).empty();
    case ffNumber:
      return true;
    case ffGuards:
      return true;
    case ffLibraries:
      return !fieldAt<std::vector<LibraryDecl>>(row, p).empty();
  }
  return true;
}

// ---- Reader -----------------------------------------------------------------------

// Every node slot the field rows fill, in row order.
template <class F>
void forEachNodeSlot(Node* n, F&& f) {
  LayoutRows rows = fieldRowsOf(n->layout());
  void* p = n->rawPayload();
  for (size_t i = 0; i < rows.count; ++i) {
    const FieldRow& row = rows.rows[i];
    switch (row.form) {
      case ffNode:
        f(fieldAt<NodeRef>(row, p));
        break;
      case ffNodeSeq:
        for (NodeRef& c : fieldAt<NodeList>(row, p)) f(c);
        break;
      case ffNodeSeqSeq:
        for (NodeList& l : fieldAt<std::vector<NodeList>>(row, p))
          for (NodeRef& c : l) f(c);
        break;
      case ffGuards:
        for (SelectGuard& g : fieldAt<std::vector<SelectGuard>>(row, p)) {
          f(g.sgChan);
          f(g.sgValue);
          f(g.sgBlock);
        }
        break;
      default:
        break;
    }
  }
}

// A reference back to a node on its own path makes the tree a loop that
// every walk would follow forever: the image is corrupt. Each such edge is
// cut before failing, so the nodes read so far are still released.
void rejectCycles(const NodeRef& root) {
  enum : uint8_t { stOpen = 1, stDone = 2 };
  struct Step {
    NodeRef* slot;
    Node* leave;  // set: the node's children are done
  };
  std::unordered_map<const Node*, uint8_t> state;
  std::vector<Step> stack;
  // A local copy gives the root a slot to point at like any other step, and keeps the root alive
  // during the walk.
  NodeRef top = root;
  stack.push_back(Step{&top, nullptr});
  size_t cut = 0;
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    // Popped once everything above it is gone, that is, when all descendants have been visited.
    if (s.leave) {
      state[s.leave] = stDone;
      continue;
    }
    Node* n = s.slot->get();
    if (!n) continue;
    uint8_t& st = state[n];
    if (st == stDone) continue;
    if (st == stOpen) {
      // The slot is emptied but not erased from its list, so the other slot addresses on the stack
      // stay valid. The walk goes on to find every further loop before it throws.
      s.slot->reset();
      ++cut;
      continue;
    }
    st = stOpen;
    // Pushed before the children so that it is popped after them. Pushed later, it would mark the
    // node done while its children were still to visit, and a loop back to it would pass as
    // sharing.
    stack.push_back(Step{nullptr, n});
    forEachNodeSlot(n, [&stack](NodeRef& c) {
      if (c) stack.push_back(Step{&c, nullptr});
    });
  }
  if (cut > 0) throw ImageCacheError("Shared node reference forms a cycle");
}

class NodeReader {
 public:
  explicit NodeReader(const NarrowingIdMap* narrowingIds) : narrowingIds_(narrowingIds) {}

  // The CBOR tree is borrowed by raw pointers on the work stack, so it must outlive this call.
  NodeRef run(const CborValue* root) {
    NodeRef top = child(root, -1);
    while (!work_.empty()) {
      Item item = work_.back();
      work_.pop_back();
      try {
        // Only ImageCacheError gets the trail of sequence indexes. Other failures, such as a
        // CborFieldError from a parameter mode, leave the reader with their text unchanged.
        readFields(item);
      } catch (const ImageCacheError& e) {
        throw ImageCacheError(std::string(e.what()) + marks(item.mark));
      }
    }
    // Fresh nodes alone make a tree; only a reference can close a loop.
    if (refsRead_ > 0) rejectCycles(top);
    return top;
  }

 private:
  struct Item {
    const CborValue* map;
    Node* node;
    int64_t mark;  // index into marks_; -1 at the root
  };
  struct Mark {
    int64_t parent;
    int64_t seqIndex;  // -1 when the node is no element of a node sequence
  };

  // Walks from the innermost mark outwards. For a node at index 2 of a sequence inside a node at
  // index 5, the text is " [in seq index 2] [in seq index 5]".
  std::string marks(int64_t m) const {
    std::string out;
    for (; m >= 0; m = marks_[size_t(m)].parent)
      if (marks_[size_t(m)].seqIndex >= 0)
        out += " [in seq index " + std::to_string(marks_[size_t(m)].seqIndex) + "]";
    return out;
  }

  // The node of one child item, its header read; its fields follow when
  // the work stack reaches it.
  NodeRef child(const CborValue* v, int64_t mark) {
    // A missing key and a null item both mean no child; any other non-map is an error.
    if (!v || v->kind == cvkNull) return NodeRef();
    if (v->kind != cvkMap)
      throw ImageCacheError("Expected CBOR map for Node, got kind=" +
                            std::string(cborKindName(v->kind)) + ", val=" + cborValueText(v));
    // A map that has a kind is read as a node even if it also has a ref key; only one without a
    // kind is a reference.
    if (const CborValue* ref = cborGet(v, kRefKey); ref && !cborGet(v, "k")) {
      int64_t id = cborGetInt(v, kRefKey, -1);
      auto it = shared_.find(id);
      if (it == shared_.end())
        throw ImageCacheError("Unknown shared node reference: " + std::to_string(id));
      // Counted so that run can skip the cycle check for an image without references.
      ++refsRead_;
      return it->second;
    }
    // A missing kind becomes -1 and fails like one past the end. The check has to come before the
    // cast, because newNode and the field tables are chosen by this value.
    int64_t k = cborGetInt(v, "k", -1);
    if (k < 0 || k >= kNodeKindCount)
      throw ImageCacheError("Invalid NodeKind: " + std::to_string(k));
    NodeRef n = newNode(NodeKind(k));
    n->line = cborGetInt(v, "ln", 0);
    n->col = cborGetInt(v, "col", 0);
    n->srcFile = cborGetStr(v, "src", "");
    n->isTailCall = cborGetBool(v, "tail", false);
    n->desugared = cborGetBool(v, "dsg", false);
    n->typeModeExplicit = cborGetBool(v, "types_explicit", false);
    n->overflowMode = cborGetInt(v, "overflow", 0) == 1 ? omWrap : omTrap;
    n->noVectorize = cborGetBool(v, "novec", false);
    n->typeParams = deserializeTypeParams(cborGet(v, "tparams"));
    // The node is registered before its fields are read, so a descendant may name its own
    // ancestor; that is how a corrupt image can form a loop. If two nodes carry the same number,
    // later references get the one read last.
    if (const CborValue* share = cborGet(v, kShareKey);
        share && (share->kind == cvkUint || share->kind == cvkNint))
      shared_[cborIntValue(share)] = n;
    // A raw pointer is enough here, because the caller stores the returned reference in the
    // parent's slot, which keeps the node alive until its fields are read.
    work_.push_back(Item{v, n.get(), mark});
    return n;
  }

  // Marks are only appended, so an index held by a waiting work item stays valid when the vector
  // grows.
  int64_t newMark(int64_t parent, int64_t seqIndex) {
    marks_.push_back(Mark{parent, seqIndex});
    return int64_t(marks_.size() - 1);
  }

  // With markIndex each element gets its own mark and errors name its index. Without it, as for
  // the inner lists of a nested sequence, elements share the parent's mark and errors pass through
  // as they are.
  NodeList nodeArray(const CborValue* arr, int64_t parentMark, bool markIndex) {
    NodeList out;
    if (!arr || arr->kind != cvkArray) return out;
    out.reserve(arr->arrVal.size());
    for (size_t i = 0; i < arr->arrVal.size(); ++i) {
      int64_t mark = markIndex ? newMark(parentMark, int64_t(i)) : parentMark;
      try {
        out.push_back(child(arr->arrVal[i].get(), mark));
      } catch (const ImageCacheError& e) {
        if (!markIndex) throw;
        // Covers a failure in the element's own header. Its fields are read later from the work
        // stack, where run adds the same index from the mark, so the index is not added twice.
        throw ImageCacheError(std::string(e.what()) + " [in seq index " + std::to_string(i) + "]");
      }
    }
    return out;
  }

  void readFields(const Item& item) {
    Node* n = item.node;
    LayoutRows rows = fieldRowsOf(n->layout());
    void* p = n->rawPayload();
    const CborValue* m = item.map;
    for (size_t i = 0; i < rows.count; ++i) readRow(rows.rows[i], p, m, item.mark);
    // A for loop's `let` init stands for its declarations when none came.
    if (n->kind() == nkForC && n->fcLetDecls().empty() && n->fcHasLet() && n->fcInit() &&
        n->fcInit()->kind() == nkLet)
      n->fcLetDecls().push_back(n->fcInit());
  }

  void readRow(const FieldRow& row, void* p, const CborValue* m, int64_t mark) {
    const char* k = row.key;
    switch (row.form) {
      case ffText:
        fieldAt<std::string>(row, p) = cborGetStr(m, k, "");
        return;
      case ffInt:
        fieldAt<int64_t>(row, p) = cborGetInt(m, k, 0);
        return;
      case ffArity: {
        const auto* fn = static_cast<const FunctionDefFields*>(p);
        // The fallback is the number of parameters read so far, so the parameter row has to come
        // before the arity row in the table. A function with three parameters and no stored arity
        // gets 3; with the rows swapped it would get 0.
        fieldAt<int64_t>(row, p) = cborGetInt(m, k, int64_t(fn->fnParams.size()));
        return;
      }
      case ffSlot:
        fieldAt<CacheCell<int64_t>>(row, p).store(cborGetInt(m, k, 0));
        return;
      case ffCaps:
        // Only the low 32 bits are kept, then any narrowing id in them is translated.
        fieldAt<uint32_t>(row, p) = capsRead(uint32_t(uint64_t(cborGetInt(m, k, 0)) & 0xFFFFFFFFu));
        return;
      case ffBits: {
        const CborValue* v = cborGet(m, k);
        // Read directly as unsigned, so a mask with its top bit set survives; anything that is not
        // an unsigned item gives 0.
        fieldAt<uint64_t>(row, p) = v && v->kind == cvkUint ? v->uVal : 0;
        return;
      }
      case ffBool:
        fieldAt<bool>(row, p) = cborGetBool(m, k, false);
        return;
      case ffEnum:
        *static_cast<uint8_t*>(row.at(p)) = uint8_t(enumValue(m, k, row.hi));
        return;
      case ffNode:
        fieldAt<NodeRef>(row, p) = child(cborGet(m, k), mark);
        return;
      case ffNodeSeq:
        fieldAt<NodeList>(row, p) = nodeArray(cborGet(m, k), mark, true);
        return;
      case ffNodeSeqSeq: {
        // The lists are appended, which relies on the payload being fresh from newNode. Inner
        // items that are not arrays become empty lists, so the outer positions hold.
        auto& out = fieldAt<std::vector<NodeList>>(row, p);
        if (const CborValue* a = arrayAt(m, k))
          for (const CborRef& inner : a->arrVal) out.push_back(nodeArray(inner.get(), mark, false));
        return;
      }
      case ffStrSeq:
        fieldAt<StrList>(row, p) = cborGetStrSeq(m, k);
        return;
      case ffBoolSeq:
        fieldAt<BoolList>(row, p) = cborGetBoolSeq(m, k);
        return;
      case ffType:
        fieldAt<TypeExprRef>(row, p) = deserializePType(cborGet(m, k));
        return;
      case ffTypeSeq:
        fieldAt<TypeList>(row, p) = deserializePTypeSeq(cborGet(m, k));
        return;
      case ffWarnings:
        fieldAt<std::vector<CompileWarning>>(row, p) = deserializeCompileWarnings(cborGet(m, k));
        return;
      case ffDiagnostics:
        fieldAt<std::vector<ProgramDiagnostic>>(row, p) =
            deserializeProgramDiagnostics(cborGet(m, k));
        return;
      case ffExternSpec:
        fieldAt<ExternTypeSpec>(row, p) = deserializeExternTypeSpec(cborGet(m, k));
        return;
      case ffExternSpecs:
        fieldAt<std::vector<ExternTypeSpec>>(row, p) = deserializeExternTypeSpecs(cborGet(m, k));
        return;
      case ffIntTable:
        fieldAt<std::map<std::string, int64_t>>(row, p) = deserializeIntTable(cborGet(m, k));
        return;
      case ffParamModes: {
        auto& out = fieldAt<std::vector<ParamMode>>(row, p);
        if (const CborValue* a = arrayAt(m, k))
          for (const CborRef& e : a->arrVal) out.push_back(paramModeOfItem(e.get()));
        return;
      }
      case ffModeTable: {
        auto& out = fieldAt<std::map<std::string, ParamMode>>(row, p);
        const CborValue* t = cborGet(m, k);
        // A table of the wrong kind is ignored and so are keys that are not text, but a mode of
        // the wrong kind still fails in paramModeOfItem.
        if (!t || t->kind != cvkMap) return;
        for (const CborPair& pr : t->mapVal)
          if (pr.key && pr.key->kind == cvkText)
            out[pr.key->sVal] = paramModeOfItem(pr.value.get());
        return;
      }
      case ffNumber:
        fieldAt<double>(row, p) = cborGetFloat(m, k, 0.0);
        return;
      case ffGuards: {
        auto& out = fieldAt<std::vector<SelectGuard>>(row, p);
        const CborValue* a = arrayAt(m, k);
        if (!a) return;
        // Sized up front, so an element that is not a map stays a default guard and later guards
        // keep their positions.
        out.assign(a->arrVal.size(), SelectGuard{});
        for (size_t i = 0; i < a->arrVal.size(); ++i) {
          const CborValue* g = a->arrVal[i].get();
          if (!g || g->kind != cvkMap) continue;
          SelectGuard& sg = out[i];
          sg.sgKind = SelectGuardKind(enumValue(g, "gk", 2));
          sg.sgChan = child(cborGet(g, "chan"), mark);
          sg.sgValue = child(cborGet(g, "val"), mark);
          sg.sgBind = cborGetStr(g, "bind", "");
          sg.sgBlock = child(cborGet(g, "blk"), mark);
          sg.sgLine = cborGetInt(g, "gln", 0);
          sg.sgCol = cborGetInt(g, "gcol", 0);
        }
        return;
      }
      case ffLibraries: {
        auto& out = fieldAt<std::vector<LibraryDecl>>(row, p);
        const CborValue* a = arrayAt(m, k);
        if (!a) return;
        // An entry that is not a map still adds a default declaration, which keeps the count equal
        // to the array's.
        for (const CborRef& e : a->arrVal) {
          LibraryDecl l;
          if (e && e->kind == cvkMap) {
            l.name = cborGetStr(e.get(), "name", "");
            l.lib = cborGetStr(e.get(), "lib", "");
            l.load = LibLoad(enumValue(e.get(), "load", 2));
            l.versionMin = cborGetStr(e.get(), "vmin", "");
            l.line = cborGetInt(e.get(), "line", 0);
            l.col = cborGetInt(e.get(), "col", 0);
          }
          out.push_back(std::move(l));
        }
        return;
      }
    }
  }

  // Replaces a stored narrowing id by the one valid in this process. With a map from 3 to 9, a set
  // stored under id 3 comes back with id 9 and the same capability bits. Sets without an id are
  // returned unchanged, as are all sets when no map was given.
  uint32_t capsRead(uint32_t caps) const {
    const uint32_t id = caps >> capNarrowingShift;
    if (id == 0 || !narrowingIds_) return caps;
    auto it = narrowingIds_->find(id);
    if (it == narrowingIds_->end())
      throw ImageCacheError("Unknown capability narrowing: " + std::to_string(id));
    return (caps & capBitsMask) | (it->second << capNarrowingShift);
  }

  std::vector<Item> work_;
  std::vector<Mark> marks_;
  std::unordered_map<int64_t, NodeRef> shared_;
  size_t refsRead_ = 0;
  const NarrowingIdMap* narrowingIds_;
};

}  // namespace

CborRef serializeNode(const Node* node, std::vector<uint32_t>* narrowingIds) {
  return NodeWriter(narrowingIds).run(node);
}

NodeRef deserializeNode(const CborValue* value, const NarrowingIdMap* narrowingIds) {
  return NodeReader(narrowingIds).run(value);
}

// Narrowing ids are not gathered here: capability sets are written with the ids they hold, and the
// caller gets no list of them.
CborRef serializeNodeSeq(const NodeList& nodes) {
  // One writer for the sequence, so nodes shared between its elements stay
  // shared.
  NodeWriter w(nullptr);
  std::vector<CborRef> items;
  items.reserve(nodes.size());
  for (const NodeRef& n : nodes) items.push_back(w.run(n.get()));
  return cborArray(std::move(items));
}

NodeList deserializeNodeSeq(const CborValue* value) {
  NodeList out;
  if (!value || value->kind != cvkArray) return out;
  out.reserve(value->arrVal.size());
  for (size_t i = 0; i < value->arrVal.size(); ++i) {
    try {
      out.push_back(deserializeNode(value->arrVal[i].get()));
    } catch (const ImageCacheError& e) {
      // The outer index is added last, after the marks of deeper sequences, so the text reads from
      // the inside out.
      throw ImageCacheError(std::string(e.what()) + " [in seq index " + std::to_string(i) + "]");
    }
  }
  return out;
}

// Unlike nodes, type expressions are written by recursion, one call level for each level of nested
// parameters. A nil parameter becomes a null item, so the positions of the others hold.
CborRef serializePType(const TypeExpr* t) {
  if (!t) return cborNull();
  CborRef m = cborMap();
  cborPutStr(m, "name", t->name);
  cborPutInt(m, "line", t->line);
  cborPutInt(m, "col", t->col);
  if (!t->params.empty()) {
    std::vector<CborRef> ps;
    for (const TypeExprRef& p : t->params) ps.push_back(serializePType(p.get()));
    cborPut(m, "params", cborArray(std::move(ps)));
  }
  return m;
}

// Missing or null gives an empty reference, while any other non-map throws. Names and positions
// are lenient: a missing name is empty and a missing line or column is 0.
TypeExprRef deserializePType(const CborValue* v) {
  if (!v || v->kind == cvkNull) return TypeExprRef();
  if (v->kind != cvkMap) throw ImageCacheError("Expected map for PType");
  TypeList params;
  if (const CborValue* ps = arrayAt(v, "params"))
    for (const CborRef& p : ps->arrVal) params.push_back(deserializePType(p.get()));
  return newTypeExpr(cborGetStr(v, "name", ""), std::move(params), cborGetInt(v, "line", 0),
                     cborGetInt(v, "col", 0));
}

CborRef serializePTypeSeq(const TypeList& types) {
  std::vector<CborRef> out;
  out.reserve(types.size());
  for (const TypeExprRef& t : types) out.push_back(serializePType(t.get()));
  return cborArray(std::move(out));
}

TypeList deserializePTypeSeq(const CborValue* v) {
  TypeList out;
  if (!v || v->kind != cvkArray) return out;
  for (const CborRef& e : v->arrVal) out.push_back(deserializePType(e.get()));
  return out;
}

CborRef serializeTypeParams(const std::vector<TypeParam>& params) {
  std::vector<CborRef> out;
  for (const TypeParam& tp : params) {
    CborRef m = cborMap();
    cborPutStr(m, "name", tp.name);
    cborPut(m, "bounds", textArray(tp.bounds));
    out.push_back(m);
  }
  return cborArray(std::move(out));
}

// Anything but an array gives no parameters. An element that is not a map still adds a default
// entry, so the length matches the array's; the warning and diagnostic readers below follow the
// same rule.
std::vector<TypeParam> deserializeTypeParams(const CborValue* v) {
  std::vector<TypeParam> out;
  if (!v || v->kind != cvkArray) return out;
  for (const CborRef& e : v->arrVal) {
    TypeParam tp;
    if (e && e->kind == cvkMap) {
      tp.name = cborGetStr(e.get(), "name", "");
      tp.bounds = cborGetStrSeq(e.get(), "bounds");
    }
    out.push_back(std::move(tp));
  }
  return out;
}

CborRef serializeCompileWarnings(const std::vector<CompileWarning>& warnings) {
  std::vector<CborRef> out;
  for (const CompileWarning& w : warnings) {
    CborRef m = cborMap();
    cborPutStr(m, "msg", w.msg);
    cborPutInt(m, "line", w.line);
    cborPutInt(m, "col", w.col);
    out.push_back(m);
  }
  return cborArray(std::move(out));
}

std::vector<CompileWarning> deserializeCompileWarnings(const CborValue* v) {
  std::vector<CompileWarning> out;
  if (!v || v->kind != cvkArray) return out;
  for (const CborRef& e : v->arrVal) {
    CompileWarning w;
    if (e && e->kind == cvkMap) {
      w.msg = cborGetStr(e.get(), "msg", "");
      w.line = cborGetInt(e.get(), "line", 0);
      w.col = cborGetInt(e.get(), "col", 0);
    }
    out.push_back(std::move(w));
  }
  return out;
}

CborRef serializeProgramDiagnostics(const std::vector<ProgramDiagnostic>& diagnostics) {
  std::vector<CborRef> out;
  for (const ProgramDiagnostic& d : diagnostics) {
    CborRef m = cborMap();
    cborPutStr(m, "message", d.message);
    cborPutInt(m, "line", d.line);
    cborPutInt(m, "col", d.col);
    cborPutStr(m, "severity", d.severity);
    out.push_back(m);
  }
  return cborArray(std::move(out));
}

std::vector<ProgramDiagnostic> deserializeProgramDiagnostics(const CborValue* v) {
  std::vector<ProgramDiagnostic> out;
  if (!v || v->kind != cvkArray) return out;
  for (const CborRef& e : v->arrVal) {
    ProgramDiagnostic d;
    if (e && e->kind == cvkMap) {
      d.message = cborGetStr(e.get(), "message", "");
      d.line = cborGetInt(e.get(), "line", 0);
      d.col = cborGetInt(e.get(), "col", 0);
      // A diagnostic map without a severity counts as a warning.
      d.severity = cborGetStr(e.get(), "severity", "warning");
    }
    out.push_back(std::move(d));
  }
  return out;
}

CborRef serializeExternTypeSpec(const ExternTypeSpec& spec) {
  CborRef m = cborMap();
  cborPut(m, "kind", cborUint(spec.kind));
  if (!spec.handleTag.empty()) cborPutStr(m, "tag", spec.handleTag);
  return m;
}

// Anything but a map gives a default spec. In a map the kind must lie in 0 .. 6 or the read fails,
// and a missing kind is 0.
ExternTypeSpec deserializeExternTypeSpec(const CborValue* v) {
  ExternTypeSpec s;
  if (!v || v->kind != cvkMap) return s;
  s.kind = ExternType(enumValue(v, "kind", 6));
  s.handleTag = cborGetStr(v, "tag", "");
  return s;
}

CborRef serializeExternTypeSpecs(const std::vector<ExternTypeSpec>& specs) {
  std::vector<CborRef> out;
  for (const ExternTypeSpec& s : specs) out.push_back(serializeExternTypeSpec(s));
  return cborArray(std::move(out));
}

std::vector<ExternTypeSpec> deserializeExternTypeSpecs(const CborValue* v) {
  std::vector<ExternTypeSpec> out;
  if (!v || v->kind != cvkArray) return out;
  for (const CborRef& e : v->arrVal) out.push_back(deserializeExternTypeSpec(e.get()));
  return out;
}

CborRef serializeIntTable(const std::map<std::string, int64_t>& table) {
  CborRef m = cborMap();
  for (const auto& [key, value] : table) cborPutInt(m, key, value);
  return m;
}

std::map<std::string, int64_t> deserializeIntTable(const CborValue* v) {
  std::map<std::string, int64_t> out;
  if (!v || v->kind != cvkMap) return out;
  for (const CborPair& p : v->mapVal) {
    if (!p.key || p.key->kind != cvkText) continue;
    const CborValue* x = p.value.get();
    // A value that is not an integer keeps its key with 0, whereas a key that is not text drops
    // the whole entry. If a key occurs twice, the later value wins.
    out[p.key->sVal] = x && (x->kind == cvkUint || x->kind == cvkNint) ? cborIntValue(x) : 0;
  }
  return out;
}

ParamMode paramModeOfItem(const CborValue* e) {
  // Tested first, because the check below would otherwise turn a negative integer into a field
  // error.
  if (e && e->kind == cvkNint) return pmDefault;
  if (!e || e->kind != cvkUint)
    throw CborFieldError("field 'uVal' is not accessible for type 'CborValue' using 'kind = " +
                         std::string(e ? cborKindName(e->kind) : std::string_view("cvkNull")) +
                         "'");
  // Values that do not fit a signed 64-bit integer fail instead of falling back to the default. So
  // 3 gives ParamMode(3), 9 and -1 give pmDefault, and 2^63 throws.
  if (e->uVal >= (uint64_t(1) << 63)) throwValueOutOfRange();
  return e->uVal <= 4 ? ParamMode(e->uVal) : pmDefault;
}

}  // namespace ombrix
