// The CBOR codec of program images: the item type, a canonical encoder
// (shortest heads, length-first key order, 8-byte floats) and a strict
// decoder for the subset images use, both on explicit work stacks so that
// nesting depth costs heap, never native stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/rt_object.hpp"

namespace ombrix {

enum CborValueKind : uint8_t {
  cvkUint,
  cvkNint,
  cvkBytes,
  cvkText,
  cvkArray,
  cvkMap,
  cvkBool,
  cvkNull,
  cvkFloat,
};

struct CborValue;
using CborRef = Ref<CborValue>;

struct CborPair {
  CborRef key;
  CborRef value;
};

// One item. Sub-items are counted references and may be shared; a nil
// reference is no item and encodes as null. Releasing a deep tree runs on a
// work list, not by recursion.
struct CborValue : RtObject {
  CborValueKind kind;
  bool boolVal = false;
  uint64_t uVal = 0;
  double fVal = 0;
  std::string sVal;  // cvkText, and the bytes of cvkBytes
  std::vector<CborRef> arrVal;
  std::vector<CborPair> mapVal;

  explicit CborValue(CborValueKind k);
};

std::string_view cborKindName(CborValueKind kind);

// Construction.
CborRef cborUint(uint64_t u);
CborRef cborInt(int64_t x);
CborRef cborBytes(std::string_view bytes);
CborRef cborText(std::string_view s);
CborRef cborBool(bool b);
CborRef cborNull();
CborRef cborFloat(double f);
CborRef cborArray(std::vector<CborRef> items = {});
CborRef cborMap(std::vector<CborPair> pairs = {});

// Appends (text key, value) at the end of the map; does not look for the key.
void cborPut(const CborRef& map, std::string_view key, CborRef value);
void cborPutInt(const CborRef& map, std::string_view key, int64_t x);
void cborPutStr(const CborRef& map, std::string_view key, std::string_view s);
void cborPutBool(const CborRef& map, std::string_view key, bool b);

// Lookups: a nil value, a non-map, a missing key or a member of another
// kind give nil or the default; pairs whose key is not text are skipped.
const CborValue* cborGet(const CborValue* map, std::string_view key);
int64_t cborGetInt(const CborValue* map, std::string_view key, int64_t dflt);
std::string cborGetStr(const CborValue* map, std::string_view key, std::string_view dflt);
bool cborGetBool(const CborValue* map, std::string_view key, bool dflt);
double cborGetFloat(const CborValue* map, std::string_view key, double dflt);
std::vector<std::string> cborGetStrSeq(const CborValue* map, std::string_view key);
std::vector<bool> cborGetBoolSeq(const CborValue* map, std::string_view key);
// The signed value of an integer item; "value out of range" past int64.
int64_t cborIntValue(const CborValue* v);

// Encoding.
void writeHead(std::string& out, unsigned major, uint64_t arg);
void encodeValue(std::string& out, const CborValue* value);
std::string encodeCbor(const CborValue* value);

// Decoding: one item that must fill the input exactly.
CborRef decodeCanonical(std::string_view bytes);

// The text form used in messages.
std::string cborValueText(const CborValue* value);

}  // namespace ombrix
