// Built-in calls through the C emitter: every row of the runtime-call
// tables names a declared runtime function with as many parameters as the
// row passes, and each family lowers to the runtime entry its operands
// call for, in the interpreter's order, or is refused with its message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/abi/core/abi_decls.hpp"
#include "runtime/abi/services/service_rows.hpp"

namespace ombrix {

namespace {

// The declaration row of a runtime function: (result type, parameter count).
std::pair<std::string, int> declOf(std::string_view name) {
  // Scans every row from the start and answers with the first declaration of that name. Rows of
  // another kind are passed over even when their name matches.
  for (const AbiRow& r : abiRows()) {
    if (r.kind != arkDecl || abiRowName(r) != name) continue;
    std::string t = r.text;
    // The row text is read as "result name(params)". The result is what stands before the first
    // space, so only a one-word type such as "int" or "double" comes out whole.
    std::string result = t.substr(0, t.find(' '));
    std::string params = t.substr(t.find('(') + 1);
    // Drops the last character, which has to be the closing parenthesis, so a row's text must end
    // right there with nothing after it.
    params.pop_back();
    // Both "()" and "(void)" mean no parameters. Without this test the count below, which starts
    // at one, would give 1 for them.
    if (params.empty() || params == "void") return {result, 0};
    int n = 1;
    // One more than the number of commas: "int a, int b" has one comma and gives 2. A comma inside
    // a single parameter's type would be counted too.
    for (char c : params) n += c == ',';
    return {result, n};
  }
  // A declaration found above gives a count of zero or more, so -1 makes a table row that names an
  // undeclared function fail its count check.
  return {"", -1};
}

TEST(CBuiltinTables, HandleCallRowsMatchTheirDeclarations) {
  for (const HandleCallRow& r : allHandleCallRows()) {
    // The declaration is looked up by the C name, while the failure text also gives the built-in's
    // name, so a bad row can be found from either side.
    auto [result, n] = declOf(r.cfunc);
    EXPECT_EQ(n, r.argc) << r.name << " -> " << r.cfunc;
    EXPECT_EQ(result, r.cfunc == "ombrix_fs_readlink" ? "int" : "double") << r.name;
  }
}

TEST(CBuiltinTables, OptArgRowsMatchTheirDeclarations) {
  for (const OptArgCallRow& r : allOptArgCallRows()) {
    auto [result, n] = declOf(r.cfunc);
    // C has no optional parameters, so the declaration must count the defaulted ones as well. A
    // call that leaves arguments out is padded, as in ombrix_net_http_fast(ombrix_v_num(3.0), -1,
    // -1) for a single given argument.
    EXPECT_EQ(n, r.leading + r.ndefaults) << r.name << " -> " << r.cfunc;
    EXPECT_EQ(result, r.numeric ? "double" : "int") << r.name;
  }
}

// A built-in the interpreter serves from a shared service row takes the
// same required and optional arguments compiled.
TEST(CBuiltinTables, OptArgRowsMatchTheServiceRows) {
  for (const OptArgCallRow& r : allOptArgCallRows()) {
    const ServiceRow* s = findServiceRow(r.name);
    // A built-in without a service row has nothing to be compared with, so it is skipped and not
    // counted as a failure.
    if (!s) continue;
    // nreq is the number of required arguments and arity the total. A service with nreq 1 and
    // arity 3 therefore needs a row with leading 1 and ndefaults 2.
    EXPECT_EQ(r.leading, s->nreq) << r.name;
    EXPECT_EQ(r.leading + r.ndefaults, s->arity) << r.name;
  }
  // These rows carry one argc and have no place for defaults, so a service may stand behind them
  // only when all its arguments are required. A built-in that gains an optional argument has to
  // move to the other table.
  for (const HandleCallRow& r : allHandleCallRows())
    if (const ServiceRow* s = findServiceRow(r.name)) {
      EXPECT_EQ(s->nreq, s->arity) << r.name << " has optional arguments";
      EXPECT_EQ(r.argc, s->arity) << r.name;
    }
}

TEST(CBuiltinTables, ValueHandleRowsMatchTheirDeclarations) {
  for (const VhTableRow& r : allVhTableRows()) {
    auto [result, n] = declOf(r.cfunc);
    EXPECT_EQ(n, r.argc) << r.name << " -> " << r.cfunc;
    // The result here is a value handle, which the emitted C holds in an int. A function declared
    // with a double result would not fit this table.
    EXPECT_EQ(result, "int") << r.name;
  }
}

// The loops above check only the rows they meet and would pass on a table that had lost some, or
// even on an empty one. These sizes catch that, so whoever adds or removes a row has to change the
// number here as well.
TEST(CBuiltinTables, RowCounts) {
  EXPECT_EQ(allHandleCallRows().size(), 124u);
  EXPECT_EQ(allOptArgCallRows().size(), 15u);
  EXPECT_EQ(allVhTableRows().size(), 146u);
}

// Keeps the emitter's contexts as members because the tests go on using them after lower has
// returned: the cast test changes the tree in ctx and then emits again through cx.
class CBuiltins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  // The first call of `name` in the program, lowered in context c: 'n'
  // double, 's' string, 'v' value handle; a refusal gives its message.
  std::string lower(const std::string& src, const std::string& name, char c) {
    // Starts each program from an empty context, so that slots and analysis results of the one
    // before cannot show up in its text.
    ctx = CEmitCtx{};
    ctx.program = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    analyze(ctx.program.get(), dlDorrik, ctx.analysis);
    // This state lives outside ctx and is shared by everything that emits. The dialect is set
    // after the reset, as setting it before would lose it.
    cemitFreshState();
    cemitState().dialect = dlDorrik;
    cgenResetState(ctx);
    cgenRegisterStructFinals(ctx);
    // Slots are given out once the tree and its analysis are in ctx. The maps handed to cx below
    // have to be filled before any operand is lowered to a slot number.
    cgenAssignSlots(ctx);
    // The new cx only borrows: it points into ctx and at the fixture's own members, so it must not
    // be used once the fixture is gone.
    cx = LowerCtx{};
    cx.lines = &lines;
    cx.tempCounter = &temps;
    cx.nextLocalSlot = &nextSlot;
    cx.varSlots = &ctx.varSlots;
    cx.arrSlots = &ctx.arrSlots;
    cx.userFuncDefs = &ctx.userFuncDefs;
    cx.analysis = &ctx.analysis;
    const Node* call = nullptr;
    find(ctx.program.get(), name, call);
    // This text holds none of the wanted pieces and lacks the "refused: " prefix, so a misspelled
    // name in a case fails and shows why.
    if (!call) return "no call of " + name;
    try {
      // The letter picks one of three entry points for the same call node. Anything other than 'n'
      // or 's' falls through to the value handle one.
      if (c == 'n') return emitBuiltinCallNum(call, cx);
      if (c == 's') return emitBuiltinCallStr(call, cx);
      return vhBuiltinCallHandle(call, cx);
    } catch (const CEmitUnsupported& e) {
      // The prefix tells a refusal from emitted text. Exceptions of another type are not caught
      // here and fail the test by themselves.
      return std::string("refused: ") + e.what();
    }
  }
  // Walks the tree parent first, so the outermost of nested calls of one name wins. The test of
  // `out` is needed because forEachChild goes on to the remaining siblings after a match.
  static void find(const Node* n, const std::string& name, const Node*& out) {
    if (!n || out) return;
    // A user function that shares the built-in's name is passed over, as the emitters called by
    // lower take built-in calls.
    if (n->kind() == nkCall && n->callIsBuiltin() && n->callName() == name) {
      out = n;
      return;
    }
    forEachChild(n, [&](const Node* ch) { find(ch, name, out); });
  }

  CEmitCtx ctx;
  CLines lines;
  // Not reset by lower, so the numbers of temporaries run on through the calls of one test.
  // Expected texts must therefore name a temporary without its number.
  int temps = 0;
  int nextSlot = 0;
  LowerCtx cx;
};

// The program has to contain a built-in call spelled exactly as `name`, and `context` is one of
// the letters that lower takes.
struct Case {
  const char* program;
  const char* name;
  char context;
  const char* want;  // a part of the text, or "refused: " + the message
};

// Several rows give one built-in different operands to show what decides the entry: length() reads
// the record, length of a plain variable goes to ombrix_g_length, and length of an array to
// ombrix_bi_length_arr. The integer 9007199254740993 is 2^53 + 1, which a double cannot hold, so
// int() of its quotient is refused and not rounded.
TEST_F(CBuiltins, LowersEachFamily) {
  // A text with a NUL byte is written with its length, as C would stop at the NUL. "a\0b" becomes
  // "a\x00""b" with length 3. The literal is split because a C hex escape takes in every hex digit
  // that follows, and b is one.
  const Case cases[] = {
      {"BEGIN { print length() }", "length", 'n', "ombrix_bi_length_rec()"},
      {"BEGIN { x = \"ab\"; print length(x) }", "length", 'n', "ombrix_g_length("},
      {"BEGIN { print length(FS) }", "length", 'n',
       "ombrix_bi_length_val(ombrix_v_nstr(ombrix_get_fs_n()))"},
      {"BEGIN { a[1]; print length(a) }", "length", 'n', "ombrix_bi_length_arr("},
      {"BEGIN { s = \"x\"; print index(\"abc\", substr(s, 2, 1)) }", "index", 'n',
       "ombrix_index_byte_in_lit(\"abc\", 3, ombrix_g_byte_at("},
      {"BEGIN { print index(FS, \"b\") }", "index", 'n', "ombrix_bi_index_nstr("},
      {"BEGIN { n = split(\"a,b\", p, /,+/) }", "split", 'n',
       "ombrix_bi_split_re_nstr(((ombrix_nstr_t){\"a,b\", 3}), 0, ombrix_re_lit(\",+\"))"},
      {"BEGIN { n = split(\"a b\", p) }", "split", 'n', "ombrix_nstr_of_cstr(ombrix_default_fs())"},
      {"BEGIN { n = split(\"a\", NR) }", "split", 'n',
       "refused: builtin variable is read-only in --emit-c: NR"},
      {"BEGIN { n = split(\"a\", p[1]) }", "split", 'n',
       "refused: split second argument must be a bare array name"},
      {"{ n = gsub(/a/, \"b\") }", "gsub", 'n',
       "ombrix_sub_rec_n(ombrix_re_lit(\"a\"), ((ombrix_nstr_t){\"b\", 1}), 1)"},
      {"{ n = sub(/a/, \"b\", $0) }", "sub", 'n',
       "ombrix_sub_field_n(ombrix_re_lit(\"a\"), ((ombrix_nstr_t){\"b\", 1}), 0, 0)"},
      {"BEGIN { n = sub(/a/, \"b\", substr(\"x\", 1)) }", "sub", 'n',
       "refused: unsupported target in sub/gsub: nkCall"},
      {"BEGIN { s = \"x\"; print match(s, /x/) }", "match", 'n', "ombrix_g_match("},
      // Strings and subjects that may hold NUL bytes travel with their length.
      {"{ print match($0, /b\\0/) }", "match", 'n',
       "ombrix_bi_match_nstr(ombrix_field_nstr(0), ombrix_re_lit(\"b\\\\0\"))"},
      {"BEGIN { print match(\"a\\0b\", /b/) }", "match", 'n',
       "ombrix_bi_match_nstr(((ombrix_nstr_t){\"a\\x00\"\"b\", 3}), ombrix_re_lit(\"b\"))"},
      {"BEGIN { print length(\"a\\0b\") }", "length", 'n',
       "ombrix_bi_length_val(ombrix_nstr_box(((ombrix_nstr_t){\"a\\x00\"\"b\", 3})))"},
      {"BEGIN { print index(\"a\\0b\", \"\\0\") }", "index", 'n',
       "ombrix_bi_index_nstr(((ombrix_nstr_t){\"a\\x00\"\"b\", 3}), ((ombrix_nstr_t){\"\\x00\", "
       "1}))"},
      {"BEGIN { system(\"a\\0b\") }", "system", 'n',
       "refused: a string with a NUL byte is interp-only for now; run with --interp"},
      {"BEGIN { print rand() }", "rand", 'n', "ombrix_bi_rand()"},
      {"BEGIN { print srand(1) }", "srand", 'n', "ombrix_bi_srand(1.0)"},
      {"BEGIN { print log(2) }", "log", 'n', "log(2.0)"},
      {"BEGIN { fflush() }", "fflush", 'n', "ombrix_bi_fflush(\"\")"},
      {"BEGIN { f = \"x\"; close(f) }", "close", 'n', "ombrix_bi_close_vh("},
      {"BEGIN { system(\"true\") }", "system", 'n', "ombrix_bi_system(\"true\")"},
      {"BEGIN { print int(7 / 2) }", "int", 'n', "(double)(ombrix_gdiv_ai / ombrix_gdiv_bi)"},
      {"BEGIN { x = 1.5; print int(x) }", "int", 'n', "? trunc("},
      {"BEGIN { print int(9007199254740993 / 1) }", "int", 'n', "refused: int() of an integer"},
      {"BEGIN { x = 1; print u8(x) }", "u8", 'n', "ombrixCoerceU8("},
      {"BEGIN { x = 1; print f64(x) }", "f64", 'n', "ombrix_g_num("},
      {"BEGIN { print bool(1) }", "bool", 'n', "((double)("},
      {"BEGIN { print and(6, 3) }", "and", 'n', "ombrixBitAnd(6.0, 3.0)"},
      {"BEGIN { c = bn_new(5); print bn_cmp(c, c) }", "bn_new", 'n',
       "((double)ombrix_bn_new(5LL))"},
      {"BEGIN { print dk_native_os_getpid() }", "dk_native_os_getpid", 'n', "ombrix_os_getpid()"},
      {"BEGIN { print dk_native_net_connect(\"h\", 1) }", "dk_native_net_connect", 'n',
       "ombrix_net_connect(ombrix_nstr_box(((ombrix_nstr_t){\"h\", 1})), ombrix_v_num(1.0), -1, "
       "0)"},
      {"BEGIN { print dk_native_net_read(3) }", "dk_native_net_read", 'n',
       "refused: builtin function not yet supported in --emit-c: dk_native_net_read"},
      {"BEGIN { print dk_native_net_http_fast(3) }", "dk_native_net_http_fast", 'n',
       "ombrix_net_http_fast(ombrix_v_num(3.0), -1, -1)"},
      {"BEGIN { print dk_native_net_http_fast(3, 9, 8) }", "dk_native_net_http_fast", 'n',
       "ombrix_net_http_fast(ombrix_v_num(3.0), ombrix_v_num(9.0), ombrix_v_num(8.0))"},
      {"BEGIN { print dk_native_udp_open() }", "dk_native_udp_open", 'n', "ombrix_udp_open()"},
      {"BEGIN { print dk_native_udp_recvfrom(3) }", "dk_native_udp_recvfrom", 's',
       "ombrix_udp_recvfrom(ombrix_v_num(3.0), -1, -1)"},
      {"BEGIN { x = _crypto_ecdsa_keypair(\"p256\", \"\") }", "_crypto_ecdsa_keypair", 'v',
       "ombrix_crypto_ecdsa_keypair_vh("},
      {"BEGIN { print sprintf(\"%d\") }", "sprintf", 's',
       "(ombrix_pf_begin(), ombrix_nstr_cstr(ombrix_sprintf_do_n(((ombrix_nstr_t){\"%d\", 2}))))"},
      {"BEGIN { print toupper(\"a\") }", "toupper", 's', "ombrix_bi_toupper_nstr("},
      {"BEGIN { print coproc_read_all(3) }", "coproc_read_all", 's',
       "ombrix_vh_str(ombrix_coproc_read_all(ombrix_v_num(3.0), ombrix_v_num(5000.0)))"},
      {"BEGIN { print dk_native_coproc_spawn_argv_opts(3) }", "dk_native_coproc_spawn_argv_opts",
       'n',
       "ombrix_coproc_spawn_argv_opts(ombrix_v_num(3.0), ombrix_value_dict((int*)0, (int*)0, 0))"},
      {"BEGIN { x = coproc_close(3) }", "coproc_close", 'v',
       "ombrix_coproc_close_vh(ombrix_v_num(3.0))"},
      {"BEGIN { print dk_native_os_getcwd() }", "dk_native_os_getcwd", 's',
       "ombrix_vh_str(ombrix_os_getcwd())"},
      {"BEGIN { print pipe_safe() }", "pipe_safe", 's', "ombrix_pipe_safe(-1, -1)"},
      {"BEGIN { x = sprintf(\"%s\", 1) }", "sprintf", 'v', "ombrix_nstr_box(ombrix_sprintf_do_n("},
      {"BEGIN { x = length(\"ab\") }", "length", 'v', "ombrix_v_num(ombrix_bi_length_val("},
      {"BEGIN { x = ValueList() }", "ValueList", 'v', "ombrix_value_list((int*)0, 0)"},
      {"BEGIN { x = ValueDict(1) }", "ValueDict", 'v', "ombrix_value_dict_unpaired()"},
      {"BEGIN { x = find(1, 2, 3) }", "find", 'v', "ombrix_coll_find_from("},
      {"BEGIN { x = Channel() }", "Channel", 'v', "ombrix_channel_new((const char*)0)"},
      {"BEGIN { d = 1; x = get_path(d, \"k\") }", "get_path", 'v', "ombrix_path1_get_str("},
      {"BEGIN { d = 1; a = 2; b = 3; x = get_path(d, a, b) }", "get_path", 'v',
       "ombrix_bi_get_path(ombrix_v_slot(0), (int[]){ombrix_v_slot(1), ombrix_v_slot(2)}, 2)"},
      {"BEGIN { d = 1; x = set_path(d, \"k\", 2) }", "set_path", 'v', "ombrix_path1_set_str("},
      {"BEGIN { x = _str_starts_with(\"ab\", \"a\") }", "_str_starts_with", 'v',
       "ombrix_v_num(ombrix_bi_str_starts_with("},
      {"BEGIN { x = keys(1) }", "keys", 'v', "ombrix_bi_keys(ombrix_v_num(1.0))"},
  };
  for (const Case& c : cases) {
    std::string got = lower(c.program, c.name, c.context);
    std::string want = c.want;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // refusal row may thus give just the beginning of its message, while other rows may match
    // anywhere in the text.
    if (want.rfind("refused: ", 0) == 0)
      EXPECT_EQ(got.rfind(want, 0), 0u) << c.program << "\n  got: " << got;
    else
      EXPECT_NE(got.find(want), std::string::npos) << c.program << "\n  got: " << got;
  }
}

// The parser refuses an empty cast; a tree that lost its argument list
// (a macro's output, say) is refused by the emitter, not read past its end.
TEST_F(CBuiltins, CastWithoutArgumentIsRefused) {
  for (const char* cast : {"i8", "u32", "int", "float"}) {
    std::string src = std::string("BEGIN { x = ") + cast + "(1) }";
    // The result is not needed. The call is made for its side effect of parsing, analyzing and
    // filling ctx and cx, with one argument present so that the parser accepts the source.
    lower(src, cast, 'n');
    Node* call = nullptr;
    // The fixture's find hands out a const node, but the argument list has to be changed here, so
    // the tree is walked again for a mutable one.
    std::function<void(Node*)> walk = [&](Node* n) {
      if (!n || call) return;
      if (n->kind() == nkCall && n->callName() == cast) call = n;
      forEachChild(n, walk);
    };
    walk(ctx.program.get());
    ASSERT_NE(call, nullptr);
    // Emptied only after the analysis has run, so the emitter alone meets the missing argument.
    call->callArgs().clear();
    std::string got;
    try {
      emitBuiltinCallNum(call, cx);
    } catch (const CEmitUnsupported& e) {
      got = e.what();
    }
    // If nothing is thrown, `got` stays empty and the comparison fails, so an emitter that accepts
    // the empty list is noticed.
    EXPECT_EQ(got, std::string(cast) + " expects 1 argument");
  }
}

// Arguments run left to right, as other AWKs evaluate them: operands that
// may meet through an effect are bound in that order, and a format is
// bound before the values that may change it.
TEST_F(CBuiltins, KeepsLeftToRightOrder) {
  // With i starting at 1 the text has to be a[1] and the needle a[2]. C leaves the order of
  // function arguments open, so the emitted text must fix it with temporaries.
  std::string got = lower("BEGIN { i = 1; print index(a[i++], a[i++]) }", "index", 'n');
  size_t bound = got.find("__ombrix_barg");
  ASSERT_NE(bound, std::string::npos) << got;
  // The first temporary bound is the text (argument 0), passed first.
  std::string first = got.substr(bound, got.find(' ', bound) - bound);
  // The name was cut at the next space and so includes its number, which keeps the needle's
  // temporary from passing for the text's.
  EXPECT_NE(got.find("ombrix_bi_index_nstr(" + first + ", "), std::string::npos) << got;
  // A needle with an effect no longer lets the slot entry read the text late.
  got = lower("BEGIN { t = \"ab\"; print index(t, t = \"b\") }", "index", 'n');
  // Read in order, the text is "ab" and the answer 2. Were t read after the assignment, the text
  // would be "b" and the answer 1.
  EXPECT_EQ(got.find("ombrix_g_index_nstr"), std::string::npos) << got;
  got = lower("BEGIN { f = \"%d\"; print sprintf(f, f = \"x\") }", "sprintf", 's');
  size_t fmt = got.find("__ombrix_fmt");
  ASSERT_NE(fmt, std::string::npos) << got;
  // The format has to be held before formatting begins, since evaluating the argument sets f to
  // "x" and a later read would use that as the format.
  EXPECT_LT(fmt, got.find("ombrix_pf_begin")) << got;

  // In order this is substr("abc", 1, 2), which is "ab". Evaluated the other way round it would be
  // substr("abc", 2, 1), which is "b".
  got = lower("BEGIN { i = 1; print substr(\"abc\", i++, i++) }", "substr", 's');
  EXPECT_NE(got.find("__ombrix_ccat"), std::string::npos) << got;
  got = lower("BEGIN { i = 1; print atan2(i++, i) }", "atan2", 'n');
  // Position 0 means that the whole expression is a block that binds first. The constants in the
  // next call have no effects and need no such block.
  EXPECT_EQ(got.find("({ double __ombrix_barg"), 0u) << got;
  got = lower("BEGIN { print atan2(1, 2) }", "atan2", 'n');
  EXPECT_EQ(got, "atan2(1.0, 2.0)");
}

TEST(CIntNarrow, ByTypeAndMode) {
  cemitFreshState();
  // A type that needs no narrowing gives back the expression untouched. For u64 this depends on
  // the mode: unchanged when trapping, normalized when wrapping.
  EXPECT_EQ(emitIntNarrow("x", "int", omTrap, nullptr), "x");
  EXPECT_EQ(emitIntNarrow("x", "i64", omWrap, nullptr), "x");
  EXPECT_EQ(emitIntNarrow("x", "u64", omTrap, nullptr), "x");
  EXPECT_EQ(emitIntNarrow("x", "u64", omWrap, nullptr),
            "ombrix_int_normalize(x, 0, 1, \"source\", 0)");
  EXPECT_EQ(emitIntNarrow("x", "i8", omWrap, nullptr),
            "ombrix_int_normalize(x, 1, 1, \"source\", 0)");
  // The trapping form copies the operand into a local before comparing it with -128 and 127, so an
  // operand with an effect runs once even though its value is used three times.
  EXPECT_EQ(emitIntNarrow("x", "i8", omTrap, nullptr),
            "({ long long _ombrix_narrow_value = (x); if (_ombrix_narrow_value < -128LL || "
            "_ombrix_narrow_value > 127LL) ombrix_overflow_trap(\"source\", 0); "
            "_ombrix_narrow_value; })");
  EXPECT_EQ(cemitNativeOpCode(boMul, "a", "b", omWrap, nullptr), "ombrix_imul_wrap(a, b)");
  EXPECT_EQ(cemitNativeOpCode(boSub, "a", "b", omTrap, nullptr),
            "OMBRIX_C_SUB_TRAP(a, b, \"source\", 0)");
  // Division gets no text from this helper in trap mode, so a caller has to lower it some other
  // way or let the refusal through.
  EXPECT_THROW(cemitNativeOpCode(boDiv, "a", "b", omTrap, nullptr), CEmitUnsupported);
}

TEST(CIntNarrow, LiteralsOutOfRange) {
  // This test has no fixture to do it, and it must also work when it is run alone.
  initAnalyzer();
  struct Lit {
    const char* expr;
    const char* type;
    bool out;
  };
  // The sign counts before the range is tested: 9223372036854775808 is 2^63 and too large for i64,
  // yet with a minus it is the lowest value and fits. Likewise -0 is zero and fits an unsigned
  // type. The row 1.5e3 is 1500, beyond i8, and still expects false, so false does not prove that
  // a value fits.
  const Lit lits[] = {
      {"300", "i8", true},
      {"-128", "i8", false},
      {"128", "i8", true},
      {"-129", "i8", true},
      {"-1", "u8", true},
      {"-1", "u32", true},
      {"-0", "u8", false},
      {"-0", "u32", false},
      {"4294967296", "u32", true},
      {"4294967295", "u32", false},
      {"9223372036854775808", "i64", true},
      {"-9223372036854775808", "int", false},
      {"1.5e3", "i8", false},
      {"0x10", "u8", false},
      {"70000", "u64", false},
  };
  for (const Lit& l : lits) {
    NodeRef p = parseSourceRaising(std::string("BEGIN { x = ") + l.expr + " }", dlDorrik, ".",
                                   false, "", false);
    const Node* value = nullptr;
    std::function<void(const Node*)> walk = [&](const Node* n) {
      if (!n || value) return;
      if (n->kind() == nkAssign) {
        // A bare pointer into the tree, valid as long as `p` holds it, which is to the end of this
        // round of the loop.
        value = n->asgnValue().get();
        return;
      }
      forEachChild(n, walk);
    };
    walk(p.get());
    ASSERT_NE(value, nullptr) << l.expr;
    EXPECT_EQ(literalOutOfRange(value, l.type), l.out) << l.expr << " " << l.type;
  }
}

}  // namespace

}  // namespace ombrix
