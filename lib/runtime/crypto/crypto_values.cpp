// The shared argument conversions and result forms of the cryptography
// built-ins (see crypto_values.hpp).
#include "runtime/crypto/crypto_values.hpp"

#include <sodium.h>

#include <cmath>
#include <cstring>

#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The plain member of a Dict value, or nil.
const AwkValue* dictMember(const AwkValue& v, std::string_view member) {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind != ckDict) return nullptr;
  // The sync must come before the lookup, because the next line reads dictData directly.
  ensureDictDataSynced(c);
  const CollectionVal* e = c->dict().dictData.find(Str(member));
  if (!e || e->kind != cvkScalar) return nullptr;
  return &e->scalarVal;
}

}  // namespace

ByteArg::ByteArg(const AwkValue& v) { take(v); }

// An empty member counts as absent, so a Dict whose member is "" falls through to the bytes of v
// itself. The second take sets view_ anew, so nothing points into the text_ cleared here.
ByteArg::ByteArg(const AwkValue& v, std::string_view member) {
  if (const AwkValue* m = dictMember(v, member)) {
    take(*m);
    if (size()) return;
    held_ = AwkValue();
    text_ = Str();
  }
  take(v);
}

void ByteArg::take(const AwkValue& v) {
  if (v.extKind == vekBytes) {
    if (!v.extRef) {
      view_ = {};
      return;
    }
    DorrikinBytes* b = asDorrikinBytes(v.extRef);
    if (!b) raiseBytesConversionError();
    // view_ only borrows the storage, so held_ keeps the value for as long as this object lives.
    held_ = v;
    view_ = b->view();
    return;
  }
  text_ = toStr(v);
  view_ = text_.view();
}

int64_t cryptoIntArg(const AwkValue& v) {
  double x = toNum(v);
  // 2^63 itself is out of range; -2^63 is the smallest integer anyway.
  if (std::isnan(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0) return INT64_MIN;
  // The range test has to come first, since converting an out-of-range double to an integer is
  // undefined in C++. For example, -1.9 gives -1, while 2^63 gives INT64_MIN.
  return int64_t(x);
}

Str rsaPemOf(const AwkValue& v, std::string_view member) {
  if (const AwkValue* m = dictMember(v, member)) return toStr(*m);
  return toStr(v);
}

// With n = 0 nothing is allocated and fill becomes null, so a caller must not write through it
// then.
AwkValue newCryptoBytes(size_t n, unsigned char*& fill) {
  Ref<BytesBuf> buf(new BytesBuf());
  if (n) {
    buf->data.reset(new unsigned char[n]);
    buf->bytes = buf->data.get();
    buf->size = int64_t(n);
  }
  fill = buf->data.get();
  Ref<DorrikinBytes> view(new DorrikinBytes(std::move(buf), 0, int64_t(n)));
  return newAwkValueBytes(view.get());
}

AwkValue newCryptoBytes(const unsigned char* p, size_t n) {
  unsigned char* fill = nullptr;
  AwkValue v = newCryptoBytes(n, fill);
  if (n) std::memcpy(fill, p, n);
  return v;
}

CryptoDict::CryptoDict() {
  Ref<DorrikinCollection> c = newCollection(ckDict);
  c->dict().dictData.reserve(32);
  coll_ = c.get();
  // The local Ref drops its reference when the constructor ends, so coll_ takes one of its own.
  coll_->retain();
}

CryptoDict::~CryptoDict() {
  if (coll_) coll_->release();
}

CryptoDict& CryptoDict::add(std::string_view name, AwkValue v) {
  coll_->dict().dictData.put(Str(name), toCollectionVal(v));
  return *this;
}

// Gives up the constructor's reference once the returned value has been made. coll_ becomes null
// so that the destructor does not release it again, and add or take must not follow.
AwkValue CryptoDict::take() {
  cowInitializeCollection(coll_);
  AwkValue v = newAwkValue(coll_);
  coll_->release();
  coll_ = nullptr;
  return v;
}

void ensureSodium() noexcept {
  // Thread-safe once: a function-local static.
  static const int ready = sodium_init();
  (void)ready;
}

AwkValue rsaErrDict(int64_t rc) { return CryptoDict().addNumber("rc", rc).take(); }

}  // namespace ombrix
