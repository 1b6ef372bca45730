// Collection elements named by index nodes (d[k], l[i], d[a, b]): reads,
// stores, compound updates and steps on the collection a variable holds.
// evalIndex, evalIndexNum, the lvalues, assignment and increments share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct Interp;
struct Node;
struct Cell;
enum AssignOp : uint8_t;
enum class TypeMode : uint8_t;
struct TypeExpr;
using NodeList = std::vector<Ref<Node>>;

// The collection a cell holds as an index base: a collection cell's, or a
// scalar's boxed collection value (any kind); nil otherwise. Borrowed.
RtObject* cellIndexCollection(const Cell& c) noexcept;

// The value a new binding stores: a copy-on-write collection is marked bound
// on its first binding and shared as a new holder when bound already;
// aliased collections and other values are stored as they are.
AwkValue cowBindValue(const AwkValue& v);

// (k in c) / ((k1, k2) in c) on a collection a variable holds: a present
// Dict key or List position along the path; for a Set, Queue or Deque an
// element equal to the one key.
bool collHasElem(Interp& in, const NodeList& indices, RtObject* coll);

// delete c[k] (or c[k1, k2] along a path) on a collection a variable holds;
// a delete without subscripts is refused rather than taken for an array's.
void deleteCollElem(Interp& in, Node* deleteStmt, RtObject* coll);

// The keys a for (k in c) loop visits, snapshotted: a Dict's keys in
// insertion order, a Set's elements in their string form, the positions
// 0 .. n-1 of a List, Queue or Deque.
std::vector<Str> collectionLoopKeys(RtObject* coll);

// A collection bound by a `let` with a declared collection type (List[int],
// Dict[str, f64] ...): tagged with its element type, key type and mode; in
// the dorrik dialects bound copy-on-write and switched to native storage.
AwkValue tagDeclaredCollection(Interp& in, const TypeExpr& type, TypeMode mode, const AwkValue& v);

// The element of base named by the index node's subscripts (evaluated left
// to right); a missing element is the empty string value, nothing is added.
void readCollElem(Interp& in, Node* index, const AwkValue& base, AwkValue& out);
double readCollElemNum(Interp& in, Node* index, const AwkValue& base);

// The same by subscript values already evaluated: the element at the keys
// (a native dictionary answers a one-key read itself), and the store, which
// gives the value as stored.
AwkValue readCollElemAt(const AwkValue& base, const AwkValue* keys, size_t n);
AwkValue storeCollElemAt(const AwkValue& base, const AwkValue* keys, size_t n, const AwkValue& v);

// Stores v under the index node's subscripts (evaluated now); out is the
// value as stored.
void storeCollElem(Interp& in, Node* index, const AwkValue& base, const AwkValue& v, AwkValue& out);
// The assignment form: the subscripts first, then the value node.
void assignCollElem(Interp& in, Node* index, const AwkValue& base, Node* value, AwkValue& out);
// target op= value on an element: subscripts, then the value; the new number.
// On a collection of integers +=, -= and *= of an integer are int64
// arithmetic, saturating at its bounds.
double compoundCollElem(Interp& in, Node* index, const AwkValue& base, AssignOp op, Node* value);
// Adds step to an element of a collection of integers as int64, saturating
// at its bounds: false, with nothing done, where base holds no integers.
bool stepCollIntElem(Interp& in, Node* index, const AwkValue& base, int64_t step, int64_t& oldVal,
                     int64_t& newVal);
// Adds step to an element; old and new numbers.
void stepCollElem(Interp& in, Node* index, const AwkValue& base, double step, double& oldNum,
                  double& newNum);

}  // namespace ombrix
