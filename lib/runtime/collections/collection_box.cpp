// The collection box's lifetime (store by kind, release without recursion over
// long nested chains), the owner record, the value/element conversions and the
// enumeration names.
#include "runtime/collections/collection_box.hpp"

#include <cstdio>
#include <cstdlib>

namespace ombrix {

namespace {

// Releasing the last holder of a deeply nested chain would recurse once per
// level; nested releases are queued and freed by the outermost one instead.
// The queue lives on the stack of that outermost release and is reached
// through a plain thread-local pointer: it is freed when the release ends
// (nothing stays behind when the thread ends), and a collection held by a
// static object can still be released at exit, after the thread's own
// objects are gone.
thread_local std::vector<DorrikinCollection*>* pendingRelease = nullptr;

void destroyCollection(RtObject* o) {
  auto* c = static_cast<DorrikinCollection*>(o);
  if (pendingRelease) {
    pendingRelease->push_back(c);
    return;
  }
  std::vector<DorrikinCollection*> queue;
  pendingRelease = &queue;
  struct Reset {
    ~Reset() { pendingRelease = nullptr; }
  } reset;
  delete c;
  while (!queue.empty()) {
    DorrikinCollection* next = queue.back();
    queue.pop_back();
    delete next;
  }
}

void destroyCowBuffer(RtObject* o) { delete static_cast<ValueCowBuffer*>(o); }

}  // namespace

void collectionDefect(const char* what) noexcept {
  std::fprintf(stderr, "ombrix: internal error: %s\n", what);
  std::abort();
}

DorrikinCollection::DorrikinCollection(CollectionKind k, void (*d)(RtObject*))
    : RtObject(RtTag::rtCollection, d), kind(k) {
  switch (kind) {
    case ckList:
      new (&u_.list) ListStore();
      break;
    case ckSet:
      new (&u_.set) SetStore();
      break;
    case ckQueue:
    case ckDeque:
      new (&u_.deq) DequeStore();
      break;
    case ckDict:
      new (&u_.dict) DictStore();
      break;
    default:
      collectionDefect("collection of an unknown kind");
  }
}

DorrikinCollection::~DorrikinCollection() {
  switch (kind) {
    case ckList:
      u_.list.~ListStore();
      break;
    case ckSet:
      u_.set.~SetStore();
      break;
    case ckQueue:
    case ckDeque:
      u_.deq.~DequeStore();
      break;
    case ckDict:
      u_.dict.~DictStore();
      break;
  }
}

ValueCowBuffer::ValueCowBuffer() : RtObject(RtTag::rtOther, &destroyCowBuffer) {}

ValueCowBuffer* asCowBuffer(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtOther && o->destroy == &destroyCowBuffer
             ? static_cast<ValueCowBuffer*>(o)
             : nullptr;
}

Ref<DorrikinCollection> newCollection(CollectionKind kind) {
  return Ref<DorrikinCollection>(new DorrikinCollection(kind, &destroyCollection));
}

DorrikinCollection* heldCollection(const AwkValue& v) noexcept {
  if (v.extKind != vekCollection || !v.extRef) return nullptr;
  if (v.extRef->tag != RtTag::rtCollection) collectionDefect("collection value with a foreign box");
  return static_cast<DorrikinCollection*>(v.extRef);
}

Ref<DorrikinCollection> getCollection(const AwkValue& v) noexcept {
  return Ref<DorrikinCollection>(heldCollection(v));
}

CollectionVal toCollectionVal(const AwkValue& v) {
  if (DorrikinCollection* c = heldCollection(v))
    return CollectionVal::ofCollection(Ref<DorrikinCollection>(c));
  return CollectionVal::ofScalar(v);
}

const char* collectionKindName(CollectionKind kind) noexcept {
  static const char* const names[] = {"List", "Set", "Queue", "Deque", "Dict"};
  return unsigned(kind) < 5 ? names[kind] : "Collection";
}

namespace {
std::string_view nameAt(const std::string_view* names, int n, int i) noexcept {
  return i >= 0 && i < n ? names[i] : std::string_view();
}
}  // namespace

std::string_view collectionKindEnumName(int kind) noexcept {
  static constexpr std::string_view names[] = {"ckList", "ckSet", "ckQueue", "ckDeque", "ckDict"};
  return nameAt(names, 5, kind);
}
std::string_view collectionValKindEnumName(int kind) noexcept {
  static constexpr std::string_view names[] = {"cvkScalar", "cvkCollection"};
  return nameAt(names, 2, kind);
}
std::string_view nativeMapValueKindEnumName(int kind) noexcept {
  static constexpr std::string_view names[] = {"nmvkNone", "nmvkInt", "nmvkFloat", "nmvkString"};
  return nameAt(names, 4, kind);
}

}  // namespace ombrix
