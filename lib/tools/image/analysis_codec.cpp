// Writer and reader of the analysis map, its variable, diagnostic and
// function entries. Sets become sorted name arrays and every table a map,
// so the storage order of a table never reaches the bytes.
#include "tools/image/analysis_codec.hpp"

#include <algorithm>

#include "tools/image/image_error.hpp"
#include "tools/image/node_codec.hpp"

namespace ombrix {

namespace {

// Keeps the order of the items, so reasons and parameter names come back in the order they had;
// serializeNameSet sorts before it calls this.
CborRef textArray(const std::vector<std::string>& items) {
  std::vector<CborRef> out;
  out.reserve(items.size());
  for (const std::string& s : items) out.push_back(cborText(s));
  return cborArray(std::move(out));
}

// Array order is the order of the list. An empty file name is left out, and readDiagnostics puts
// the empty string back as its default.
CborRef diagnosticArray(const std::vector<Diagnostic>& list) {
  std::vector<CborRef> out;
  for (const Diagnostic& d : list) {
    CborRef m = cborMap();
    cborPutStr(m, "msg", d.msg);
    cborPutInt(m, "line", d.line);
    cborPutInt(m, "col", d.col);
    if (!d.file.empty()) cborPutStr(m, "file", d.file);
    out.push_back(m);
  }
  return cborArray(std::move(out));
}

// Appends to `out`, which the caller must have emptied. A missing or non-array value adds nothing,
// an element that is not a map is passed over, and absent fields become 0 or the empty string.
void readDiagnostics(const CborValue* v, std::vector<Diagnostic>& out) {
  if (!v || v->kind != cvkArray) return;
  for (const CborRef& e : v->arrVal) {
    if (!e || e->kind != cvkMap) continue;
    out.emplace_back(cborGetStr(e.get(), "msg", ""), cborGetInt(e.get(), "line", 0),
                     cborGetInt(e.get(), "col", 0), cborGetStr(e.get(), "file", ""));
  }
}

// Inserts the text elements and ignores elements of other kinds; a missing or non-array value
// leaves the set as it was.
void readNameSet(const CborValue* v, NameSet& out) {
  if (!v || v->kind != cvkArray) return;
  for (const CborRef& e : v->arrVal)
    if (e && e->kind == cvkText) out.insert(e->sVal);
}

// One map entry per name, each holding an array of integers. A name whose set is empty is still
// written, with an empty array, so it survives the round trip.
CborRef intSetTable(const OrderedTable<std::set<int64_t>>& table) {
  CborRef m = cborMap();
  for (const auto& [name, set] : table) {
    std::vector<CborRef> members;
    for (int64_t i : set) members.push_back(cborInt(i));  // a std::set is ascending
    cborPut(m, name, cborArray(std::move(members)));
  }
  return m;
}

// Reverses intSetTable. Malformed entries and elements are passed over, but an unsigned number too
// large for int64_t raises, since dropping or wrapping it would change the set.
void readIntSetTable(const CborValue* v, OrderedTable<std::set<int64_t>>& out) {
  if (!v || v->kind != cvkMap) return;
  for (const CborPair& p : v->mapVal) {
    // An entry with a non-array value is dropped entirely, while an empty array still puts the
    // name in the table with an empty set.
    if (!p.key || p.key->kind != cvkText || !p.value || p.value->kind != cvkArray) continue;
    std::set<int64_t> set;
    for (const CborRef& e : p.value->arrVal) {
      if (!e) continue;
      if (e->kind == cvkUint) {
        // CBOR keeps non-negative and negative integers as separate kinds. The unsigned one
        // reaches 2^64 - 1, but int64_t ends at 2^63 - 1, so 2^63 is the first value refused.
        if (e->uVal >= (uint64_t(1) << 63)) throwValueOutOfRange();
        set.insert(int64_t(e->uVal));
      } else if (e->kind == cvkNint) {
        set.insert(cborIntValue(e.get()));
      }
    }
    out.put(p.key->sVal, std::move(set));
  }
}

// Stores each ReprKind as its number, so the numeric values of the enumerators are part of the
// image format.
CborRef reprTable(const OrderedTable<ReprKind>& table) {
  CborRef m = cborMap();
  for (const auto& [name, r] : table) cborPut(m, name, cborUint(r));
  return m;
}

// Reverses reprTable. A value that is missing or no integer gives rvBoxed and the name is kept; an
// integer outside 0 to 3 raises instead of being cast to a ReprKind.
void readReprTable(const CborValue* v, OrderedTable<ReprKind>& out) {
  if (!v || v->kind != cvkMap) return;
  for (const CborPair& p : v->mapVal) {
    if (!p.key || p.key->kind != cvkText) continue;
    const CborValue* x = p.value.get();
    ReprKind r = rvBoxed;
    if (x && x->kind == cvkUint) {
      if (x->uVal > 3) throwValueOutOfRange();
      r = ReprKind(x->uVal);
    } else if (x && x->kind == cvkNint) {
      throwValueOutOfRange();
    }
    out.put(p.key->sVal, r);
  }
}

// Folds a missing key and a value of the wrong kind into nullptr, so callers need a single test
// before walking mapVal.
const CborValue* mapAt(const CborValue* m, const char* key) {
  const CborValue* v = cborGet(m, key);
  return v && v->kind == cvkMap ? v : nullptr;
}

}  // namespace

// Sorting makes equal sets give equal arrays whatever order the set iterates in: {"b", "a", "ab"}
// is written as "a", "ab", "b".
CborRef serializeNameSet(const NameSet& set) {
  std::vector<std::string> names(set.begin(), set.end());
  std::sort(names.begin(), names.end());  // std::string compares as unsigned bytes
  return textArray(names);
}

// Only "k" is always written. False flags and empty lists are left out, and deserializeVarInfo
// fills in the same defaults, so an omitted key loses nothing. A field that gets another default
// must change on both sides.
CborRef serializeVarInfo(const VarInfo& info) {
  CborRef m = cborMap();
  cborPut(m, "k", cborUint(info.kind));
  if (info.numericEligible) cborPutBool(m, "n", true);
  if (!info.reasons.empty()) cborPut(m, "r", textArray(info.reasons));
  if (info.valueNumericEligible) cborPutBool(m, "vn", true);
  if (!info.valueReasons.empty()) cborPut(m, "vr", textArray(info.valueReasons));
  return m;
}

// A missing or non-map value gives a default VarInfo and no error, so a name in a table still gets
// an entry when its value is malformed.
VarInfo deserializeVarInfo(const CborValue* v) {
  VarInfo info;
  if (!v || v->kind != cvkMap) return info;
  int64_t k = cborGetInt(v, "k", 0);
  // Checked before the cast, so a number outside the four kinds raises and never becomes a
  // VarKind: 3 passes, 4 and -1 do not.
  if (k < 0 || k > 3) throwNotIn(k, 0, 3);
  info.kind = VarKind(k);
  info.numericEligible = cborGetBool(v, "n", false);
  info.valueNumericEligible = cborGetBool(v, "vn", false);
  info.reasons = cborGetStrSeq(v, "r");
  info.valueReasons = cborGetStrSeq(v, "vr");
  return info;
}

// Writes the name always and the other common fields only when they differ from their defaults. An
// extern function gets a second group of keys after "isextern"; for the rest the map ends before
// it.
CborRef serializeFuncInfo(const FuncInfo& f) {
  CborRef m = cborMap();
  cborPutStr(m, "name", f.name);
  if (!f.params.empty()) cborPut(m, "params", textArray(f.params));
  if (!f.paramModes.empty()) {
    std::vector<CborRef> modes;
    // One number per mode in parameter order, since the position in the array is what ties a mode
    // to its parameter.
    for (ParamMode pm : f.paramModes) modes.push_back(cborUint(pm));
    cborPut(m, "parammodes", cborArray(std::move(modes)));
  }
  if (!f.paramTypes.empty()) cborPut(m, "paramtypes", serializePTypeSeq(f.paramTypes));
  if (!f.locals.empty()) {
    CborRef locals = cborMap();
    for (const auto& [name, info] : f.locals) cborPut(locals, name, serializeVarInfo(info));
    cborPut(m, "locals", locals);
  }
  if (f.returnPure) cborPutBool(m, "pure", true);
  if (f.isSmallPure) cborPutBool(m, "smallpure", true);
  if (!f.returnReasons.empty()) cborPut(m, "reasons", textArray(f.returnReasons));
  if (f.line != 0) cborPutInt(m, "ln", f.line);
  if (f.col != 0) cborPutInt(m, "col", f.col);
  // Everything below belongs to extern functions alone. "isextern" has to be written with it,
  // because the reader chooses its branch by that flag.
  if (!f.isExtern) return m;
  cborPutBool(m, "isextern", true);
  // The key "paramtypes" has two layouts: extern type specs here, the sequence from
  // serializePTypeSeq for other functions. The bytes under it can be read correctly only once
  // "isextern" is known.
  cborPut(m, "paramtypes", serializeExternTypeSpecs(f.externParamTypes));
  cborPut(m, "rettype", serializeExternTypeSpec(f.externRetType));
  cborPut(m, "kind", cborUint(f.externKind));
  if (!f.externHeaderOrLib.empty()) cborPutStr(m, "hdr", f.externHeaderOrLib);
  if (!f.externSymbol.empty()) cborPutStr(m, "sym", f.externSymbol);
  return m;
}

// Reads the common fields first, then branches on isExtern. A missing or non-map value gives a
// default FuncInfo, and an absent key gives the default that serializeFuncInfo left out.
FuncInfo deserializeFuncInfo(const CborValue* v) {
  FuncInfo f;
  if (!v || v->kind != cvkMap) return f;
  f.name = cborGetStr(v, "name", "");
  f.params = cborGetStrSeq(v, "params");
  f.returnReasons = cborGetStrSeq(v, "reasons");
  f.returnPure = cborGetBool(v, "pure", false);
  f.isSmallPure = cborGetBool(v, "smallpure", false);
  f.isExtern = cborGetBool(v, "isextern", false);
  f.line = cborGetInt(v, "ln", 0);
  f.col = cborGetInt(v, "col", 0);
  // No element is passed over here, unlike in the set readers: dropping one would shift each later
  // mode to the wrong parameter.
  if (const CborValue* modes = cborGet(v, "parammodes"); modes && modes->kind == cvkArray)
    for (const CborRef& e : modes->arrVal) f.paramModes.push_back(paramModeOfItem(e.get()));
  // Goes through mapAt, so a "locals" value that is no map counts as no locals; entries whose key
  // is not text are ignored.
  if (const CborValue* locals = mapAt(v, "locals"))
    for (const CborPair& p : locals->mapVal)
      if (p.key && p.key->kind == cvkText)
        f.locals.put(p.key->sVal, deserializeVarInfo(p.value.get()));
  // For a function that is not extern, "paramtypes" holds the ordinary layout and the extern
  // fields keep their defaults.
  if (!f.isExtern) {
    f.paramTypes = deserializePTypeSeq(cborGet(v, "paramtypes"));
    return f;
  }
  f.externParamTypes = deserializeExternTypeSpecs(cborGet(v, "paramtypes"));
  f.externRetType = deserializeExternTypeSpec(cborGet(v, "rettype"));
  int64_t kind = cborGetInt(v, "kind", 0);
  // Two extern kinds exist, 0 and 1; any other number raises before the cast.
  if (kind < 0 || kind > 1) throwNotIn(kind, 0, 1);
  f.externKind = ExternKind(kind);
  f.externHeaderOrLib = cborGetStr(v, "hdr", "");
  f.externSymbol = cborGetStr(v, "sym", "");
  return f;
}

// Builds the map key by key and leaves out whatever is empty or false, so an empty record becomes
// an empty map. Each key written here has a matching read in deserializeAnalysis with the same
// spelling; a new field needs both, or it is lost when the image is loaded.
CborRef serializeAnalysis(const AnalysisResult& a) {
  CborRef m = cborMap();
  // Omits the key for an empty set; readNameSet treats the missing key as nothing to insert, so
  // the two agree.
  auto names = [&m](const char* key, const NameSet& set) {
    if (!set.empty()) cborPut(m, key, serializeNameSet(set));
  };
  if (!a.globals.empty()) {
    CborRef g = cborMap();
    // A name is written even when its VarInfo holds only defaults, because being in the table is
    // itself information.
    for (const auto& [name, info] : a.globals) cborPut(g, name, serializeVarInfo(info));
    cborPut(m, "globals", g);
  }
  if (!a.functions.empty()) {
    CborRef fs = cborMap();
    for (const auto& [name, info] : a.functions) cborPut(fs, name, serializeFuncInfo(info));
    cborPut(m, "functions", fs);
  }
  if (!a.errors.empty()) cborPut(m, "errors", diagnosticArray(a.errors));
  names("int_funcs", a.intFuncs);
  if (!a.intParams.empty()) cborPut(m, "int_params", intSetTable(a.intParams));
  names("override_guard", a.overrideGuardEligible);
  names("lexical_lets", a.lexicalLets);
  names("native_int_lets", a.nativeIntLets);
  names("native_int_globals", a.nativeIntGlobals);
  if (!a.nativeIntTypes.empty()) {
    CborRef t = cborMap();
    // Here the value is text, not a number, so the reader below checks the kinds of both key and
    // value.
    for (const auto& [name, type] : a.nativeIntTypes) cborPutStr(t, name, type);
    cborPut(m, "native_int_types", t);
  }
  names("inline_funcs", a.inlineFuncs);
  names("needs_uninit", a.needsUninitSentinel);
  names("elem_str_observed", a.elemStrObserved);
  names("declared_raw_arrays", a.declaredRawArrays);
  if (!a.scalarRepr.empty()) cborPut(m, "scalar_repr", reprTable(a.scalarRepr));
  if (!a.arrayElemRepr.empty()) cborPut(m, "array_elem_repr", reprTable(a.arrayElemRepr));
  if (!a.inferenceConflicts.empty())
    cborPut(m, "inference_conflicts", diagnosticArray(a.inferenceConflicts));
  names("conv_bindings", a.convBindings);
  // What the interpreter reads at start-up besides: native float slots, the
  // inferred part of the integer tables, and the literals too large for a
  // native slot.
  names("native_float_bindings", a.nativeFloatBindings);
  names("inferred_int_funcs", a.inferredIntFuncs);
  if (!a.inferredIntParams.empty())
    cborPut(m, "inferred_int_params", intSetTable(a.inferredIntParams));
  names("scalar_unsafe_magnitude", a.scalarUnsafeMagnitude);
  // What the native build reads: whether declared collections are tagged
  // with their element types (the typed conversions hang on it), and the
  // limb-array loop idiom.
  if (a.nativeMapsEnabled) cborPutBool(m, "native_maps", true);
  // The two flags are written only when true; the reader's default of false covers the absent key.
  if (a.limbArrayIdiom) cborPutBool(m, "limb_idiom", true);
  return m;
}

// Refills `a` in place. Missing keys are no error, but numbers outside their range raise from the
// helpers, and `a` is then only partly filled.
void deserializeAnalysis(const CborValue* v, AnalysisResult& a) {
  // Comes before the kind test, so a null or non-map value still clears what `a` held. The readers
  // below add to their tables and do not clear them, so without this a reused record would mix old
  // and new entries.
  resetAnalysisResult(a);
  if (!v || v->kind != cvkMap) return;
  if (const CborValue* g = mapAt(v, "globals"))
    for (const CborPair& p : g->mapVal)
      if (p.key && p.key->kind == cvkText)
        a.globals.put(p.key->sVal, deserializeVarInfo(p.value.get()));
  if (const CborValue* fs = mapAt(v, "functions"))
    for (const CborPair& p : fs->mapVal)
      if (p.key && p.key->kind == cvkText)
        a.functions.put(p.key->sVal, deserializeFuncInfo(p.value.get()));
  readDiagnostics(cborGet(v, "errors"), a.errors);
  readNameSet(cborGet(v, "int_funcs"), a.intFuncs);
  readIntSetTable(cborGet(v, "int_params"), a.intParams);
  readNameSet(cborGet(v, "override_guard"), a.overrideGuardEligible);
  readNameSet(cborGet(v, "lexical_lets"), a.lexicalLets);
  readNameSet(cborGet(v, "native_int_lets"), a.nativeIntLets);
  readNameSet(cborGet(v, "native_int_globals"), a.nativeIntGlobals);
  // An entry is kept only if both key and value are text; there is no default type to fall back
  // on.
  if (const CborValue* t = mapAt(v, "native_int_types"))
    for (const CborPair& p : t->mapVal)
      if (p.key && p.key->kind == cvkText && p.value && p.value->kind == cvkText)
        a.nativeIntTypes.put(p.key->sVal, p.value->sVal);
  readNameSet(cborGet(v, "inline_funcs"), a.inlineFuncs);
  readNameSet(cborGet(v, "needs_uninit"), a.needsUninitSentinel);
  readNameSet(cborGet(v, "elem_str_observed"), a.elemStrObserved);
  readNameSet(cborGet(v, "declared_raw_arrays"), a.declaredRawArrays);
  readReprTable(cborGet(v, "scalar_repr"), a.scalarRepr);
  readReprTable(cborGet(v, "array_elem_repr"), a.arrayElemRepr);
  readDiagnostics(cborGet(v, "inference_conflicts"), a.inferenceConflicts);
  readNameSet(cborGet(v, "conv_bindings"), a.convBindings);
  readNameSet(cborGet(v, "native_float_bindings"), a.nativeFloatBindings);
  readNameSet(cborGet(v, "inferred_int_funcs"), a.inferredIntFuncs);
  readIntSetTable(cborGet(v, "inferred_int_params"), a.inferredIntParams);
  readNameSet(cborGet(v, "scalar_unsafe_magnitude"), a.scalarUnsafeMagnitude);
  a.nativeMapsEnabled = cborGetBool(v, "native_maps", false);
  a.limbArrayIdiom = cborGetBool(v, "limb_idiom", false);
}

}  // namespace ombrix
