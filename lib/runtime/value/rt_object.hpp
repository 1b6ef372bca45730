// The common header of every reference-counted runtime box (collections,
// structs, bytes, regexes, closures, syntax trees, futures, vectors, mapped
// files) and the intrusive pointer that holds them. No RTTI: downcasts check
// the one-byte tag.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace ombrix {

enum class RtTag : uint8_t {
  rtCollection = 1,
  rtStruct = 2,
  rtCallable = 3,
  rtBytes = 4,
  rtRegex = 5,
  rtSyntaxTree = 6,
  rtFuture = 8,
  rtRange = 9,
  rtEnum = 10,
  rtVector = 11,
  rtMappedFile = 12,
  rtAwkArray = 13,  // associative arrays of the language (not a value kind)
  rtOther = 255,
};

struct RtObject {
  std::atomic<int64_t> refCount{0};
  RtTag tag;
  // Frees the object; each box kind installs its own so that the header
  // needs no virtual table.
  void (*destroy)(RtObject*);

  RtObject(RtTag t, void (*d)(RtObject*)) : tag(t), destroy(d) {}
  RtObject(const RtObject&) = delete;
  RtObject& operator=(const RtObject&) = delete;

  void retain() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
  }
};

// Intrusive owning pointer. T is RtObject or a type that starts with one and
// exposes retain()/release().
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) noexcept : p_(o.p_) {
    if (p_) p_->retain();
  }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  Ref(const Ref<U>& o) noexcept : p_(o.get()) {
    if (p_) p_->retain();
  }
  ~Ref() {
    if (p_) p_->release();
  }
  Ref& operator=(const Ref& o) noexcept {
    if (o.p_) o.p_->retain();
    if (p_) p_->release();
    p_ = o.p_;
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      if (p_) p_->release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  Ref& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  // Adopts a pointer whose reference the caller already owns.
  static Ref adopt(T* p) noexcept {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Gives up ownership without releasing.
  T* detach() noexcept { return std::exchange(p_, nullptr); }

  void reset() noexcept {
    if (p_) p_->release();
    p_ = nullptr;
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool operator==(const Ref& o) const noexcept { return p_ == o.p_; }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace ombrix
