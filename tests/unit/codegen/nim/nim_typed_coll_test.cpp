// Typed Dicts and Lists in the Nim back end: declared-type literals built
// into native storage, and element reads and stores through the typed
// runtime calls where the key and value are native, the general element
// forms everywhere else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimTypedColl : public NimGenFixture {
 protected:
  // The module of a BEGIN block holding the statements.
  std::string begin(const std::string& stmts) {
    return generate("pragma types=coerce\nBEGIN {\n" + stmts + "\n}\n");
  }
};

struct TextRow {
  std::string src;                 // statements of a BEGIN block
  std::vector<std::string> has;    // pieces of the module
  std::vector<std::string> lacks;  // pieces it must not hold
};

void checkRows(NimTypedColl& t, const std::vector<TextRow>& rows,
               const std::function<std::string(const std::string&)>& gen) {
  for (const TextRow& r : rows) {
    std::string text = gen(r.src);
    for (const std::string& h : r.has)
      EXPECT_NE(text.find(h), std::string::npos) << r.src << "\n  lacks: " << h;
    for (const std::string& l : r.lacks)
      EXPECT_EQ(text.find(l), std::string::npos) << r.src << "\n  holds: " << l;
  }
  (void)t;
}

const std::string kIntKey = "let k: i64 = 2\n";

TEST_F(NimTypedColl, Literals) {
  const std::vector<TextRow> rows = {
      {"let m: Dict[i64,f64] = {1: 2.5, -3: 4}",
       {"newTypedDictIntCollection(\"f64\", \"\", newSeq[int64]() & @[1'i64, -3'i64], "
        "newSeq[NativeMapValue]() & @[NativeMapValue(kind: nmvkFloat, floatValue: ",
        "\"f64\", \"i64\", \"coerce\", true)"},
       {}},
      {"let m: Dict[str,i32] = {\"a\": 7}",
       {"newTypedDictStringCollection(\"i32\", \"\", newSeq[string]() & @[\"a\"], "
        "newSeq[NativeMapValue]() & @[NativeMapValue(kind: nmvkInt, intValue: 7'i64)])"},
       {}},
      {"let m: Dict[u8,str] = {}",
       {"newTypedDictIntCollection(\"str\", \"\", newSeq[int64](), newSeq[NativeMapValue]())",
        "\"str\", \"u8\", \"coerce\", true)"},
       {}},
      {"let l: List[i64] = [1, 2, 3]",
       {"newTypedIntListCollection(\"i64\", \"\", newSeq[int64]() & @[1'i64, 2'i64, 3'i64])"},
       {}},
      {"let l: List[f64] = []",
       {"newTypedFloatListCollection(\"f64\", \"\", newSeq[float64]())"},
       {}},
      {"let l: List[str] = [\"a\", \"b\"]",
       {"newTypedSequenceCollection(ckList, \"str\", \"\", newSeq[NativeMapValue]() & "
        "@[NativeMapValue(kind: nmvkString, stringValue: \"a\"), NativeMapValue(kind: nmvkString, "
        "stringValue: \"b\")])"},
       {"awkCollLit("}},
      {"let s: Set[f64] = @Set[1, 2.5]",
       {"newTypedSequenceCollection(ckSet, \"f64\", \"\", newSeq[NativeMapValue]() & "
        "@[NativeMapValue(kind: nmvkFloat, floatValue: "},
       {"awkCollLit("}},
      {"let s: Set[u8] = @Set[]",
       {"newTypedSequenceCollection(ckSet, \"u8\", \"\", newSeq[NativeMapValue]())"},
       {}},
      // What the tagging converts under the mode keeps the general literal:
      // a value out of its type, one a double does not hold, one that is no
      // literal, an f32, a key type that is none, element types with no
      // native kind, other collections.
      {"let m: Dict[str,u8] = {\"a\": 300}", {"awkDictLit("}, {"newTyped"}},
      {"let m: Dict[u8,i64] = {300: 1}", {"awkDictLit("}, {"newTyped"}},
      {"let m: Dict[i64,i64] = {1: 9007199254740993}", {"awkDictLit("}, {"newTyped"}},
      {"x = 1\nlet m: Dict[i64,i64] = {1: x}", {"awkDictLit("}, {"newTyped"}},
      {"let m: Dict[i64,f32] = {1: 0.5}", {"awkDictLit("}, {"newTyped"}},
      {"let m: Dict[f64,i64] = {1: 2}", {"awkDictLit("}, {"newTyped"}},
      {"let l: List[str] = [1]", {"awkCollLit("}, {"newTyped"}},
      {"let s: Set[i64] = @Set[9007199254740993]", {"awkCollLit("}, {"newTyped"}},
      {"let m: Dict[i64] = {1: 2}", {}, {"newTyped"}},
  };
  checkRows(*this, rows, [&](const std::string& s) { return begin(s); });
}

TEST_F(NimTypedColl, ElementReads) {
  const std::vector<TextRow> rows = {
      // Where a number is wanted, the number (an absent key's is 0).
      {"let m: Dict[i64,f64] = {}\n" + kIntKey + "print m[k] + 0.5",
       {"getDictIntFloatNativeV(v_ombrix_let_m_1, ombrixClampInt(float64(v_ombrix_let_k_2)))"},
       {"awkElem("}},
      {"let m: Dict[i64,i64] = {}\n" + kIntKey + "print m[k] + 0.5",
       {"getDictIntFloatNativeV(v_ombrix_let_m_1, ombrixClampInt(float64(v_ombrix_let_k_2)))"},
       {"awkElem(", "getDictIntNativeV("}},
      {"let m: Dict[str,f64] = {}\nprint m[\"a\"] + 0.5",
       {"getDictStringFloatV(v_ombrix_let_m_1, \"a\")"},
       {"awkElem("}},
      // Where text is wanted, a string Dict's text (an absent key's is empty).
      {"let m: Dict[i64,str] = {}\nprint m[3] \"!\"",
       {"getDictIntStringV(v_ombrix_let_m_1, 3'i64)"},
       {"awkElem("}},
      {"let m: Dict[str,str] = {}\nprint m[\"a\"]",
       {"getDictStringStringV(v_ombrix_let_m_1, \"a\")"},
       {}},
      // As a value: the element or the uninitialised value.
      {"let m: Dict[i64,f64] = {}\nprint m[7]",
       {"getDictIntValueV(v_ombrix_let_m_1, 7'i64)"},
       {"awkElem("}},
      {"let m: Dict[str,i64] = {}\nx = m[\"b\"]",
       {"getDictStringValueV(v_ombrix_let_m_1, \"b\")"},
       {}},
      // Integer arithmetic on integer elements, overflow trapped.
      {"let m: Dict[i64,i64] = {}\n" + kIntKey + "print m[k] + 1",
       {"ombrixIAdd(getDictIntNativeV(v_ombrix_let_m_1, "
        "ombrixClampInt(float64(v_ombrix_let_k_2))), 1'i64"},
       {}},
      {"let m: Dict[str,i32] = {}\nprint m[\"a\"] * m[\"b\"]",
       {"ombrixIMul(getDictStringIntV(v_ombrix_let_m_1, \"a\"), "
        "getDictStringIntV(v_ombrix_let_m_1, \"b\")"},
       {}},
      // A key that may be no integer, or no text of a string Dict, takes the
      // general read, which converts it under the Dict's types.
      {"let m: Dict[i64,f64] = {}\nprint m[1.5] + 0", {"awkElem("}, {"getDict"}},
      {"let m: Dict[i64,f64] = {}\nk = 2\nprint m[k] + 0", {"awkElem("}, {"getDict"}},
      {"let m: Dict[str,f64] = {}\nprint m[$1] + 0", {"awkElem("}, {"getDict"}},
      // No typed form: a key type that is none, a value type with no native
      // kind, several subscripts, a Dict with no declared types.
      {"let m: Dict[f64,f64] = {}\nprint m[1] + 0", {"awkElem("}, {"getDict"}},
      {"let m: Dict[i64,bool] = {}\nprint m[1]", {"awkElem("}, {"getDict"}},
      {"let m: Dict[i64,f64] = {}\nprint m[1, 2]", {"awkElem("}, {"getDict"}},
      {"let m = {1: 2}\nprint m[1] + 0", {"awkElem("}, {"getDict"}},
  };
  checkRows(*this, rows, [&](const std::string& s) { return begin(s); });
}

TEST_F(NimTypedColl, ElementStores) {
  const std::vector<TextRow> rows = {
      // The key first, then the value; a statement reads nothing back.
      {"let m: Dict[i64,f64] = {}\n" + kIntKey + "m[k] = 2.5",
       {"discard (let t_dwk_1: int64 = ombrixClampInt(float64(v_ombrix_let_k_2)); "
        "setDictIntFloatNativeV(v_ombrix_let_m_1, t_dwk_1, ",
        "); ombrixUninit())"},
       {"awkSetElem("}},
      // Used as a value: the element stored, read back as a value.
      {"let m: Dict[i64,f64] = {}\nx = (m[3] = 2.5)",
       {"setDictIntFloatNativeV(v_ombrix_let_m_1, t_dwk_1, ",
        "getDictIntValueV(v_ombrix_let_m_1, t_dwk_1))"},
       {"awkSetElem("}},
      {"let m: Dict[str,i64] = {}\n" + kIntKey + "m[\"a\"] = k",
       {"let t_dwk_1: string = \"a\"; setDictStringIntNativeV(v_ombrix_let_m_1, t_dwk_1, "
        "v_ombrix_let_k_2)"},
       {}},
      {"let m: Dict[int,int] = {}\nm[4] = 5",
       {"setDictIntIntNativeV(v_ombrix_let_m_1, t_dwk_1, 5'i64)"},
       {}},
      // A number into an integer Dict: native while it is an integer.
      {"let m: Dict[i64,i64] = {}\nm[4] = 2.5", {"setDictIntFloatNativeV("}, {"awkSetElem("}},
      {"let m: Dict[i64,str] = {}\n" + kIntKey + "m[k] = \"x\" k",
       {"setDictIntStringV(v_ombrix_let_m_1, t_dwk_1, "},
       {"awkSetElem("}},
      {"let m: Dict[str,str] = {}\nm[\"a\"] = \"b\"",
       {"setDictStringStringV(v_ombrix_let_m_1, t_dwk_1, \"b\")"},
       {}},
      // Narrow or unsigned value types convert each store under the mode,
      // a value that may be text converts under it too, a compound store
      // reads first: all take the general store.
      {"let m: Dict[str,i32] = {}\nm[\"a\"] = 5", {"awkSetElem("}, {"setDict"}},
      {"let m: Dict[i64,u8] = {}\nm[1] = 5", {"awkSetElem("}, {"setDict"}},
      {"let m: Dict[i64,f32] = {}\nm[1] = 0.5", {"awkSetElem("}, {"setDict"}},
      {"let m: Dict[i64,f64] = {}\nm[1] = $2", {"awkSetElem("}, {"setDict"}},
      {"let m: Dict[i64,f64] = {}\nm[1] += 2", {"awkSetElem("}, {"setDict"}},
      {"let m: Dict[i64,f64] = {}\nk = 1\nm[k] = 2", {"awkSetElem("}, {"setDict"}},
  };
  checkRows(*this, rows, [&](const std::string& s) { return begin(s); });
}

TEST_F(NimTypedColl, ListPathReadsAndAppends) {
  const std::vector<TextRow> rows = {
      // A path read where a number is wanted, at an integer position: the
      // element's number (an absent position's is 0).
      {"let l: List[i64] = [1]\n" + kIntKey + "print get_path(l, k) + 0.5",
       {"awkListGetFloat(v_ombrix_let_l_1, v_ombrix_let_k_2)"},
       {"awkCollOp(\"get_path\""}},
      {"let l: List[f64] = [1]\nprint GetPath(l, 2) * 3",
       {"awkListGetFloat(v_ombrix_let_l_1, 2'i64)"},
       {}},
      // Beside an integer an element is an int64 operand of its type, exact
      // past 2^53 (an absent position's is 0).
      {"let l: List[i64] = [1]\n" + kIntKey + "print get_path(l, k) + k",
       {"awkListGetInt(v_ombrix_let_l_1, v_ombrix_let_k_2)", "ombrixIAdd("},
       {"awkListGetFloat("}},
      // As a value, at a position that may be no integer, on a List of no
      // declared number type, with a path of two keys: the general read.
      {"let l: List[i64] = [1]\nprint get_path(l, 0)", {"awkCollOp(\"get_path\""}, {"awkList"}},
      {"let l: List[i64] = [1]\nk = 1\nprint get_path(l, k) + 0",
       {"awkCollOp(\"get_path\""},
       {"awkListGet"}},
      {"let l: List[str] = [\"a\"]\nprint get_path(l, 0) + 0", {}, {"awkListGet"}},
      {"let l = [1]\nprint get_path(l, 0) + 0", {}, {"awkListGet"}},
      {"let l: List[i64] = [1]\nprint get_path(l, 0, 1) + 0", {}, {"awkListGet"}},
      // Appends of the element's own kind onto a wide List: native, the
      // value generated first; the form's value is the value appended.
      {"let l: List[i64] = []\n" + kIntKey + "enqueue(l, k)",
       {"awkListPushInt(v_ombrix_let_l_1, v_ombrix_let_k_2)"},
       {"awkEnqueue("}},
      {"let l: List[int] = []\nx = Enqueue(l, 9007199254740993)",
       {"awkListPushInt(v_ombrix_let_l_1, 9007199254740993'i64)"},
       {}},
      {"let l: List[i64] = []\nenqueue(l, -3)", {"awkListPushInt(v_ombrix_let_l_1, -3'i64)"}, {}},
      {"let l: List[f64] = []\nenqueue(l, 0.5)", {"awkListPushFloat(v_ombrix_let_l_1, "}, {}},
      // A value of another kind, a narrow or f32 List (each append converts
      // under the mode), no declared type: the general append.
      {"let l: List[i64] = []\nenqueue(l, 2.5)", {"awkListPushNum("}, {"awkListPushInt("}},
      {"let l: List[i64] = []\nenqueue(l, \"7\")", {"awkEnqueue("}, {"awkListPushInt("}},
      {"let l: List[f64] = []\n" + kIntKey + "enqueue(l, k)",
       {"awkEnqueue("},
       {"awkListPushFloat("}},
      {"let l: List[i8] = []\nenqueue(l, 300)", {"awkListPushNum("}, {"awkListPushInt("}},
      {"let l: List[u32] = []\nenqueue(l, 3)", {"awkListPushNum("}, {"awkListPushInt("}},
      {"let l: List[f32] = []\nenqueue(l, 0.1)", {"awkListPushNum("}, {"awkListPushFloat("}},
      {"l = [1]\nenqueue(l, 2)", {"awkListPushNum("}, {"awkListPushInt("}},
      // Stores at an integer position of a value of the element's kind.
      {"let l: List[i64] = [1]\n" + kIntKey + "x = set_path(l, k, k)",
       {"awkListSetIntV(v_ombrix_let_l_1, v_ombrix_let_k_2, v_ombrix_let_k_2)"},
       {"awkCollOp(\"set_path\""}},
      {"let l: List[int] = [1]\nSetPath(l, 0, 9007199254740993)",
       {"awkListSetIntV(v_ombrix_let_l_1, 0'i64, 9007199254740993'i64)"},
       {}},
      {"let l: List[f64] = [1]\nset_path(l, 0, 0.5)",
       {"awkListSetFloatV(v_ombrix_let_l_1, 0'i64, "},
       {}},
      // Else the general store, which converts under the mode.
      {"let l: List[i64] = [1]\nset_path(l, 0, 2.5)", {"awkCollOp(\"set_path\""}, {"awkListSet"}},
      {"let l: List[i64] = [1]\nk = 0\nset_path(l, k, 2)",
       {"awkCollOp(\"set_path\""},
       {"awkListSet"}},
      {"let l: List[f64] = [1]\n" + kIntKey + "set_path(l, 0, k)",
       {"awkCollOp(\"set_path\""},
       {"awkListSet"}},
      {"let l: List[i16] = [1]\nset_path(l, 0, 2)", {"awkCollOp(\"set_path\""}, {"awkListSet"}},
      {"let l: List[i64] = [[1]]\nset_path(l, 0, 0, 2)",
       {"awkCollOp(\"set_path\""},
       {"awkListSet"}},
  };
  checkRows(*this, rows, [&](const std::string& s) { return begin(s); });
}

TEST_F(NimTypedColl, AppendToAnElementReadsItBeforeItsPieces) {
  // The element is read before a piece that stores there runs, so the
  // native store keeps the order of the concatenation.
  std::string text = generate(
      "function f(alias x: Dict[str, str]) { x[\"k\"] = \"D\"; return \"d\" }\n"
      "BEGIN { let d: Dict[str,str] = {}\n d[\"k\"] = d[\"k\"] f(d)\n print d[\"k\"] }\n");
  size_t store = text.find("setDictStringStringV(");
  ASSERT_NE(store, std::string::npos) << text;
  size_t call = text.find("fn_f(", store);
  EXPECT_NE(call, std::string::npos) << text;
}

TEST_F(NimTypedColl, ScopeOfTheDeclaredTypes) {
  // A function's own Dict; a BEGIN let is not in scope in a function, whose
  // name of it is a global array.
  const std::string src =
      "pragma types=coerce\n"
      "function f(n) { let c: Dict[str,i64] = {}\n  return c[\"a\"] + n }\n"
      "function h() { return g[\"b\"] + 1 }\n"
      "BEGIN { let g: Dict[str,i64] = {\"b\": 1}\n print g[\"b\"] + 1, f(1), h() }\n";
  std::string text = generate(src);
  EXPECT_NE(text.find("getDictStringFloatV(v_ombrix_let_c_"), std::string::npos) << text;
  EXPECT_NE(text.find("ombrixIAdd(getDictStringIntV(v_ombrix_let_g_"), std::string::npos) << text;
  size_t h = text.find("proc fn_h(): AwkValue =");
  ASSERT_NE(h, std::string::npos);
  size_t end = text.find("\nproc ", h + 1);
  std::string body = text.substr(h, end == std::string::npos ? std::string::npos : end - h);
  EXPECT_EQ(body.find("getDict"), std::string::npos) << body;
}

}  // namespace

}  // namespace ombrix
