// Struct values: the `DorrikinStruct` box with its dynamic and native field
// slots, the process-wide registries of declared struct types, field reads and
// writes with the frozen and final rules, deep freezing, text form, equality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct DorrikinCollection;

enum StructFieldKind : uint8_t { sfDynamic = 0, sfInt = 1, sfFloat = 2, sfString = 3 };

// "sfDynamic", "sfInt", "sfFloat", "sfString"; "" for any other byte.
std::string_view structFieldKindName(uint8_t kind) noexcept;

// One field slot: a boxed value or a native integer, float or string.
class StructField {
 public:
  StructField() noexcept : StructField(sfDynamic) {}
  // An int slot declared u64 (or uint) holds its value's 64 bits unsigned.
  explicit StructField(StructFieldKind k, bool unsignedInt = false) noexcept;
  static StructField ofInt(int64_t x, bool unsignedInt = false) noexcept;
  static StructField ofFloat(double x) noexcept;
  static StructField ofString(Str s) noexcept;
  static StructField ofValue(AwkValue v) noexcept;

  StructField(const StructField& o) noexcept;
  StructField(StructField&& o) noexcept;
  StructField& operator=(const StructField& o) noexcept;
  StructField& operator=(StructField&& o) noexcept;
  ~StructField() { destroyPayload(); }

  StructFieldKind kind() const noexcept { return kind_; }
  bool isUnsignedInt() const noexcept { return unsignedInt_; }
  // Payload reads; each is meaningful only for its own kind.
  const AwkValue& boxedValue() const noexcept { return u_.boxed; }
  int64_t intValue() const noexcept { return u_.i; }
  double floatValue() const noexcept { return u_.f; }
  const Str& stringValue() const noexcept { return u_.s; }

 private:
  void destroyPayload() noexcept;
  void copyPayload(const StructField& o) noexcept;
  void movePayload(StructField& o) noexcept;

  StructFieldKind kind_;
  bool unsignedInt_ = false;
  union Payload {
    Payload() noexcept : i(0) {}
    ~Payload() {}
    AwkValue boxed;
    int64_t i;
    double f;
    Str s;
  } u_;
};

struct DorrikinStruct : RtObject {
  DorrikinStruct();
  Str name;
  std::vector<Str> fieldNames;
  std::vector<StructField> fields;
  std::vector<uint8_t> fieldPresent;  // 1 once slot i has been assigned
  Str cachedString;
  bool stringValid = false;
  bool frozen = false;
};

// Tag-checked downcast; nullptr for any other box.
inline DorrikinStruct* asDorrikinStruct(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtStruct ? static_cast<DorrikinStruct*>(o) : nullptr;
}
// The struct behind a box; the object-conversion error for a foreign box,
// nullptr for no box.
DorrikinStruct* requireStruct(RtObject* o);
// The struct of a struct value with a box, else nullptr (conversion error for
// a foreign box).
DorrikinStruct* structOfValue(const AwkValue& v);
[[noreturn]] void raiseStructConversionError();

// Registries of declared struct types, one set for the process: written at
// start-up before any worker runs (writing the same declarations again is a
// no-op), read by every thread.
void registerStructFields(std::string_view type, const std::vector<Str>& names);
void registerStructFieldTypes(std::string_view type, const std::vector<Str>& typeNames);
void registerStructFinalField(std::string_view type, std::string_view field);
StructFieldKind fieldKindForType(std::string_view typeName) noexcept;
StructFieldKind registeredFieldKind(std::string_view type, int64_t pos) noexcept;
// Whether the field at pos is declared u64 or uint (its slot reads unsigned).
bool registeredFieldUnsigned(std::string_view type, int64_t pos) noexcept;
// An empty slot of the kind and sign the type declares at pos.
StructField registeredFieldSlot(std::string_view type, int64_t pos) noexcept;
// The declared field order of a type; nullptr when it was never registered.
// The list stays valid while the type is not registered anew.
const std::vector<Str>* registeredStructFields(std::string_view type) noexcept;

// Builders. Values beyond the names are ignored; names beyond the values
// stay absent.
Ref<DorrikinStruct> newDorrikinStruct(std::string_view type, const Str* names, size_t nameCount,
                                      const AwkValue* values, size_t valueCount);
Ref<DorrikinStruct> newDorrikinStructNative(std::string_view type, const Str* names,
                                            size_t nameCount, const StructField* slots,
                                            size_t slotCount);
AwkValue newStructValue(std::string_view type, const Str* names, size_t nameCount,
                        const AwkValue* values, size_t valueCount);
AwkValue newStructValueNative(std::string_view type, const Str* names, size_t nameCount,
                              const StructField* slots, size_t slotCount);

int64_t fieldOrdinal(const DorrikinStruct* s, std::string_view field);
StructField valueToSlot(StructFieldKind kind, const AwkValue& v);
// The same into a slot shaped as `like` (its kind, and its sign when int).
StructField valueToSlot(const StructField& like, const AwkValue& v);
// The integer an int slot stores for v: an integer text exactly (past 2^53
// nothing is rounded), else the number truncated and saturated; an unsigned
// slot reads texts and numbers up to 2^64 - 1 and keeps a negative one's bits.
int64_t intForSlot(const AwkValue& v, bool unsignedInt);
AwkValue slotToValue(const StructField& slot);

// Reads: absent and unknown fields give the empty value.
AwkValue getStructField(const DorrikinStruct* s, std::string_view field);
AwkValue getStructFieldV(const AwkValue& v, std::string_view field);
AwkValue getStructFieldOrdinal(const DorrikinStruct* s, std::string_view field, int64_t hint);
AwkValue getStructFieldOrdinalV(const AwkValue& v, std::string_view field, int64_t hint);
// Typed reads of compiled code: 0, 0.0 or "" when there is nothing to read.
int64_t getStructFieldIntV(const AwkValue& v, std::string_view field, int64_t hint);
// The same of a u64 or uint field, whose 64 bits read unsigned.
uint64_t getStructFieldU64V(const AwkValue& v, std::string_view field, int64_t hint);
double getStructFieldFloatV(const AwkValue& v, std::string_view field, int64_t hint);
Str getStructFieldStringV(const AwkValue& v, std::string_view field, int64_t hint);

// Writes keep the slot's kind; unknown names are ignored. Raise ValueError on
// a frozen struct or a final field.
void setStructField(DorrikinStruct* s, std::string_view field, const AwkValue& v);
// The same where `hint` may name the field's slot (checked by name).
void setStructFieldOrdinal(DorrikinStruct* s, std::string_view field, int64_t hint,
                           const AwkValue& v);
void checkNotFrozenStruct(const DorrikinStruct* s);
void checkNotFinalField(const DorrikinStruct* s, std::string_view field);

void freezeStructDeep(DorrikinStruct* s);
void freezeValueDeep(const AwkValue& v);

Str formatStruct(DorrikinStruct* s);
bool structEqual(const DorrikinStruct* a, const DorrikinStruct* b);

// The collection operations structs and reflection use, and the slot the
// collection module's deep freeze calls for its non-collection elements.
// The collections module fills the operations at its start-up; while one is
// nil the fallback named beside it applies.
struct CollectionHooks {
  void (*freezeScalarHook)(const AwkValue& v) = nullptr;  // set by initStructModule
  // Deep freeze of a collection value: the box's own flag only.
  void (*freezeCollectionValue)(const AwkValue& v) = nullptr;
  // A copy-on-write share: the collection is stored as it is.
  AwkValue (*cowShareCollection)(DorrikinCollection* c) = nullptr;
  // A new List of the values: the empty value.
  AwkValue (*newListCollection)(const AwkValue* values, size_t count) = nullptr;
  // The element of a List at an index or of a Dict at a key: "" as a string.
  AwkValue (*getPath)(const AwkValue& root, const AwkValue& key) = nullptr;
};
extern CollectionHooks collectionHooks;

// Fills the struct slots of the value hook table and the collection module's
// freeze slot; idempotent.
void initStructModule() noexcept;

}  // namespace ombrix
