// `AwkValue`, the one dynamic value of the runtime: string/number duality,
// flags, the kinds of boxed values, constructors, in-place setters, and the
// hook table through which higher modules format and compare their boxes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

enum ValueExtKind : uint8_t {
  vekScalar = 0,
  vekCollection = 1,
  vekStruct = 2,
  vekCallable = 3,
  vekBytes = 4,
  vekRegex = 5,
  vekAst = 6,
  vekFuture = 8,
  vekRange = 9,
  vekEnum = 10,
  vekVec = 11,
  vekMappedFile = 12,
};

constexpr uint8_t flagStrValid = 1;
constexpr uint8_t flagNumValid = 2;
constexpr uint8_t flagIsStr = 4;
constexpr uint8_t flagClassified = 8;
constexpr uint8_t flagFromFieldSrc = 16;

struct AwkValue {
  Str strVal;                  // meaningful while flagStrValid is set
  double numVal = 0;           // meaningful while flagNumValid is set
  RtObject* extRef = nullptr;  // owned reference; nil for scalars
  uint8_t flags = 0;
  uint8_t extKind = vekScalar;

  AwkValue() noexcept = default;
  AwkValue(const AwkValue& o) noexcept
      : strVal(o.strVal), numVal(o.numVal), extRef(o.extRef), flags(o.flags), extKind(o.extKind) {
    if (extRef) extRef->retain();
  }
  AwkValue(AwkValue&& o) noexcept
      : strVal(std::move(o.strVal)),
        numVal(o.numVal),
        extRef(o.extRef),
        flags(o.flags),
        extKind(o.extKind) {
    o.numVal = 0;
    o.extRef = nullptr;
    o.flags = 0;
    o.extKind = vekScalar;
  }
  AwkValue& operator=(const AwkValue& o) noexcept {
    // Take the new box before dropping the old one: o may live inside it.
    if (o.extRef) o.extRef->retain();
    RtObject* old = extRef;
    strVal = o.strVal;
    numVal = o.numVal;
    extRef = o.extRef;
    flags = o.flags;
    extKind = o.extKind;
    if (old) old->release();
    return *this;
  }
  AwkValue& operator=(AwkValue&& o) noexcept {
    if (this != &o) {
      RtObject* old = extRef;
      strVal = std::move(o.strVal);
      numVal = o.numVal;
      extRef = o.extRef;
      flags = o.flags;
      extKind = o.extKind;
      o.numVal = 0;
      o.extRef = nullptr;
      o.flags = 0;
      o.extKind = vekScalar;
      if (old) old->release();
    }
    return *this;
  }
  ~AwkValue() {
    if (extRef) extRef->release();
  }

  // Drops the box and makes the value a scalar (flags untouched).
  void dropBox() noexcept {
    if (extRef) {
      RtObject* old = extRef;
      extRef = nullptr;
      old->release();
    }
    extKind = vekScalar;
  }
};

// Constructors.
AwkValue newAwkValue(Str s) noexcept;
inline AwkValue newAwkValue(std::string_view s) { return newAwkValue(Str(s)); }
inline AwkValue newAwkValue(const char* s) { return newAwkValue(Str(s)); }
AwkValue newAwkValue(int64_t n);
inline AwkValue newAwkValue(int n) { return newAwkValue(int64_t(n)); }
// A double would silently truncate to the integer form: use newAwkValueNum.
AwkValue newAwkValue(double) = delete;
AwkValue newAwkValueFromField(Str text) noexcept;
inline AwkValue newAwkValueFromField(std::string_view t) { return newAwkValueFromField(Str(t)); }
inline AwkValue newAwkValueFromField(const char* t) { return newAwkValueFromField(Str(t)); }
AwkValue newAwkValueUninit() noexcept;
// The unset value: the runtime's empty value and the uninitialised one (from
// a field source) both.
bool isUnsetValue(const AwkValue& v) noexcept;
// A number without text (flags number-valid and classified). Inline: every
// numeric store of the interpreter makes one.
inline AwkValue newAwkValueNum(double x) noexcept {
  AwkValue v;
  v.numVal = x;
  v.flags = flagNumValid | flagClassified;
  return v;
}

struct DorrikinCollection;
// Box constructors store the box with one more reference.
AwkValue newAwkValue(DorrikinCollection* c) noexcept;
AwkValue newAwkValueStruct(RtObject* s) noexcept;
AwkValue newAwkValueCallable(RtObject* c) noexcept;
AwkValue newAwkValueBytes(RtObject* b) noexcept;
AwkValue newAwkValueVec(RtObject* v) noexcept;
AwkValue newAwkValueMapped(RtObject* m) noexcept;
// Values of kinds that other modules make (ranges, enums, futures, quoted
// code): the box, the kind and the flags given.
AwkValue newAwkValueBox(RtObject* box, uint8_t kind, uint8_t flags) noexcept;

// In-place setters.
// Field assignment without allocation: reuses the string's storage; flags 21.
// A negative length raises std::out_of_range. Inline: every field read of a
// record lands here.
[[noreturn]] void raiseNegativeFieldLength();
inline void setFromFieldBytes(AwkValue& v, const char* p, int64_t n) {
  if (n < 0) raiseNegativeFieldLength();
  v.strVal.assign(p, size_t(n));  // before the box goes: p may point into it
  if (v.extRef || v.extKind != vekScalar) v.dropBox();
  v.numVal = 0;
  v.flags = flagStrValid | flagIsStr | flagFromFieldSrc;
}
// Appends to the string form (default number text when none is cached);
// flags become 13 and a box is dropped.
void appendStrBytes(AwkValue& v, const char* p, int64_t n);
inline void appendStr(AwkValue& v, std::string_view s) {
  appendStrBytes(v, s.data(), int64_t(s.size()));
}
// Appends only to a plain cached string of the value's own; false otherwise.
bool tryAppendStr(AwkValue& v, std::string_view s);

// Accessors used by generated code.
inline bool dbgStrCached(const AwkValue& v) noexcept { return v.flags & flagStrValid; }
inline const Str& dbgStrVal(const AwkValue& v) noexcept { return v.strVal; }
inline bool dbgNumCached(const AwkValue& v) noexcept { return v.flags & flagNumValid; }
inline double dbgNumVal(const AwkValue& v) noexcept { return v.numVal; }
inline bool fromFieldSrc(const AwkValue& v) noexcept { return v.flags & flagFromFieldSrc; }
inline bool isCollection(const AwkValue& v) noexcept { return v.extKind == vekCollection; }
inline bool isStruct(const AwkValue& v) noexcept { return v.extKind == vekStruct; }
inline bool isBytes(const AwkValue& v) noexcept { return v.extKind == vekBytes; }
inline bool isMappedFile(const AwkValue& v) noexcept { return v.extKind == vekMappedFile; }
// A scalar number with no text of its own: its double is all of it.
inline bool isPureNumber(const AwkValue& v) noexcept {
  return v.extKind == vekScalar && (v.flags & (flagNumValid | flagStrValid)) == flagNumValid;
}

// Makes the strnum decision in place when it is not yet made.
void classifyValue(AwkValue& v);

// One-byte keys without allocation: entry i holds byte i, entry 256 is "".
constexpr std::array<Str, 257> ombrixMakeByteKeys() {
  std::array<Str, 257> t{};
  for (int i = 0; i < 256; ++i) t[i] = Str::ofByte(static_cast<unsigned char>(i));
  return t;
}
extern const std::array<Str, 257> ombrixByteKeyTab;

// The value module's hook table: filled by plain stores in the start-up of the
// collections, structs, bytes and vector modules, read-only afterwards. Every
// slot may be nil; the readers then use the fallback each one documents.
struct ValueHooks {
  Str (*formatCollHandler)(RtObject* coll) = nullptr;            // "[]"
  bool (*collEqualHandler)(RtObject* a, RtObject* b) = nullptr;  // identity
  int64_t (*collLengthHandler)(const AwkValue& v) = nullptr;     // text length
  Str (*formatStructHandler)(RtObject* s) = nullptr;             // "{}"
  bool (*structEqualHandler)(RtObject* a, RtObject* b) = nullptr;
  AwkValue (*makeStructHandler)(std::string_view typeName, const Str* fieldNames,
                                const AwkValue* fieldValues,
                                size_t count) = nullptr;  // the empty value
  Str (*structTypeNameHandler)(RtObject* s) = nullptr;    // ""
  AwkValue (*structGetFieldHandler)(RtObject* s, std::string_view field) = nullptr;
  Str (*formatCallableHandler)(RtObject* c) = nullptr;  // "function"
  Str (*formatBytesHandler)(RtObject* b) = nullptr;     // ""
  bool (*bytesEqualHandler)(RtObject* a, RtObject* b) = nullptr;
  Str (*formatAstHandler)(RtObject* a) = nullptr;  // "<ast>"
  Str (*formatVecHandler)(RtObject* v) = nullptr;  // "<vec>"
};
extern ValueHooks valueHooks;

// Per-thread comparison text of numbers, set by the runtime's CONVFMT setter.
// The formatter is constant-initialised (constinit): its readers need no
// thread-local init call, and the program no load-time lookup of one.
using NumFormatter = Str (*)(std::string_view format, double x);
extern thread_local constinit NumFormatter cmpNumFormatter;
extern thread_local Str cmpConvfmt;
// Whether a setter stored cmpConvfmt: an empty CONVFMT is a format too.
extern thread_local constinit bool cmpConvfmtSet;
// What the CONVFMT setters call.
inline void setCmpConvfmt(const Str& f) noexcept {
  if (!cmpConvfmt.sameWords(f)) cmpConvfmt = f;
  cmpConvfmtSet = true;
}

// The value module's start-up; idempotent. The byte-key table is constant.
void initValueModule() noexcept;

}  // namespace ombrix
