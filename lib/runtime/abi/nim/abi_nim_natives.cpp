// The built-ins of Nim programs served by name on a list of values: byte
// strings and mapped files, the database, the sandbox, the big numbers, Vec
// values, the native JSON reader, dictionaries and collections by kind,
// signal control, the coprocess options and the immediate exit. Each row runs
// the runtime operation the interpreter runs for that built-in, so results
// and errors are its own; the generator settles the evaluation order.
#include "runtime/abi/nim/abi_nim_natives.hpp"

#include <csignal>
#include <string>
#include <vector>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/row_index.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_make.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/collections/vec_loadstore.hpp"
#include "runtime/collections/vec_ops.hpp"
#include "runtime/collections/vec_values.hpp"
#include "runtime/crypto/bignum.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"
#include "runtime/data/db.hpp"
#include "runtime/ffi/sandbox_client.hpp"
#include "runtime/json/json_channel.hpp"
#include "runtime/json/json_native_parse.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/tasks/task_route.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/bytes_search.hpp"
#include "runtime/value/mapped_file.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

using NativeFn = AwkValue (*)(const AwkValue* a, size_t n);

struct NativeRow {
  std::string_view name;
  int8_t minArgs;
  int8_t maxArgs;
  int8_t firstRun;
  bool pairs;
  NativeFn fn;
};

// A big-number argument: the handle or word as the interpreter reads it.
int64_t bnArg(const AwkValue* a, size_t i) { return truncSatI64(toNum(a[i])); }

AwkValue bnText(int64_t h) {
  char* text = ombrix_bn_to_cstr_alloc(h);
  if (!text) return newAwkValue("0");
  AwkValue v = newAwkValue(std::string_view(text));
  ombrix_libressl_free(text);
  return v;
}

template <long long (*F)(long long)>
AwkValue bn1(const AwkValue* a, size_t) {
  return newAwkValue(int64_t(F(bnArg(a, 0))));
}
template <long long (*F)(long long, long long)>
AwkValue bn2(const AwkValue* a, size_t) {
  return newAwkValue(int64_t(F(bnArg(a, 0), bnArg(a, 1))));
}
template <long long (*F)(long long, long long, long long)>
AwkValue bn3(const AwkValue* a, size_t) {
  return newAwkValue(int64_t(F(bnArg(a, 0), bnArg(a, 1), bnArg(a, 2))));
}
template <long long (*F)(long long, long long, long long, long long)>
AwkValue bn4(const AwkValue* a, size_t) {
  return newAwkValue(int64_t(F(bnArg(a, 0), bnArg(a, 1), bnArg(a, 2), bnArg(a, 3))));
}

template <AwkValue (*F)(const AwkValue&)>
AwkValue v1(const AwkValue* a, size_t) {
  return F(a[0]);
}
template <AwkValue (*F)(const AwkValue&, const AwkValue&)>
AwkValue v2(const AwkValue* a, size_t) {
  return F(a[0], a[1]);
}
template <AwkValue (*F)(const AwkValue&, const AwkValue&, const AwkValue&)>
AwkValue v3(const AwkValue* a, size_t) {
  return F(a[0], a[1], a[2]);
}

// A database statement's parameters: the values past the connection and SQL.
template <AwkValue (*F)(const AwkValue&, const AwkValue&, const std::vector<AwkValue>&)>
AwkValue dbRun(const AwkValue* a, size_t n) {
  std::vector<AwkValue> params(a + 2, a + n);
  return F(a[0], a[1], params);
}

// The mode left out opens read-write, creating the file.
template <AwkValue (*F)(const AwkValue&, const AwkValue&)>
AwkValue dbOpen(const AwkValue* a, size_t n) {
  return F(a[0], n > 1 ? a[1] : newAwkValue("rwc"));
}

// Options left out are an empty dictionary.
template <AwkValue (*F)(const AwkValue&, const AwkValue&)>
AwkValue coprocOpts(const AwkValue* a, size_t n) {
  return F(a[0], n > 1 ? a[1] : awkValueDict(nullptr, 0, nullptr, 0));
}

AwkValue coprocReadAll(const AwkValue* a, size_t n) {
  return dkNativeCoprocReadAll(a[0], n > 1 ? int64_t(toNum(a[1])) : 5000);
}

AwkValue flag(bool b) { return newAwkValueNum(b ? 1 : 0); }

constexpr NativeRow kRows[] = {
    {"bytes", 1, 1, 0, false, v1<bytesCtorValue>},
    {"Bytes", 1, 1, 0, false, v1<bytesViewValue>},
    {"to_str", 1, 1, 0, false, v1<bytesToStrValue>},
    {"bytes_parse_int", 1, 1, 0, false, v1<bytesParseInt>},
    {"bytes_parse_dec1", 1, 1, 0, false, v1<bytesParseDec1>},
    {"mmap", 2, 2, 0, false, v2<mmapFile>},
    {"_bytes_slice", 3, 3, 0, false,
     [](const AwkValue* a, size_t) { return bytesGetSlice(a[0], toNum(a[1]), toNum(a[2])); }},
    {"_bytes_set_slice", 4, 4, 0, false,
     [](const AwkValue* a, size_t) {
       return bytesSetSlice(a[0], toNum(a[1]), toNum(a[2]), a[3]);
     }},
    {"_bytes_find_from", 3, 3, 0, false,
     [](const AwkValue* a, size_t) { return bytesFind(a[0], a[1], toNum(a[2])); }},
    {"signal_force", 1, 1, 0, false,
     [](const AwkValue* a, size_t) { return flag(signalForce(toStr(a[0]).view())); }},
    {"signal_ignored", 1, 1, 0, false,
     [](const AwkValue* a, size_t) { return flag(signalIgnored(toStr(a[0]).view())); }},
    {"_db_open", 1, 2, 1, false, dbOpen<rtDbOpen>},
    {"_db_open_result", 1, 2, 1, false, dbOpen<rtDbOpenResult>},
    {"_db_exec", 2, -1, 2, false, dbRun<rtDbExec>},
    {"_db_query", 2, -1, 2, false, dbRun<rtDbQuery>},
    {"_db_last_insert_rowid", 1, 1, 0, false, v1<rtDbLastInsertRowid>},
    {"_db_changes", 1, 1, 0, false, v1<rtDbChanges>},
    {"_db_errmsg", 1, 1, 0, false, v1<rtDbErrmsg>},
    {"_db_errcode", 1, 1, 0, false, v1<rtDbErrCode>},
    {"_db_close", 1, 1, 0, false, v1<rtDbClose>},
    {"dk_sandbox_spawn", 2, 2, 0, false,
     [](const AwkValue* a, size_t) {
       return dkSandboxSpawn(std::string(toStr(a[0]).view()), std::string(toStr(a[1]).view()));
     }},
    // The call's own arguments run first, then the handle and the name.
    {"dk_sandbox_call", 2, -1, 2, false,
     [](const AwkValue* a, size_t n) {
       std::vector<AwkValue> args(a + 2, a + n);
       return dkSandboxCall(a[0], a[1], args);
     }},
    {"dk_native_coproc_spawn_argv_opts", 1, 2, 0, false, coprocOpts<dkNativeCoprocSpawnArgvOpts>},
    {"dk_native_coproc_exec_argv_opts", 1, 2, 0, false, coprocOpts<dkNativeCoprocExecArgvOpts>},
    // Read everything within the time-out: 5 seconds when left out.
    {"dk_native_coproc_read_all", 1, 2, 0, false, coprocReadAll},
    {"coproc_read_all", 1, 2, 0, false, coprocReadAll},
    {"dk_native_coproc_read_deadline", 2, 2, 0, false,
     [](const AwkValue* a, size_t) {
       return dkNativeCoprocReadDeadline(a[0], int64_t(toNum(a[1])));
     }},
    {"coproc_read_deadline", 2, 2, 0, false,
     [](const AwkValue* a, size_t) {
       return dkNativeCoprocReadDeadline(a[0], int64_t(toNum(a[1])));
     }},
    // One argument holding a collection selects over its elements.
    {"Select", 0, -1, 0, false,
     [](const AwkValue* a, size_t n) {
       std::vector<AwkValue> handles;
       ElementSeq seq = n == 1 ? elementSequence(a[0]) : ElementSeq{};
       if (n == 1 && seq.collection()) {
         for (size_t i = 0; i < seq.size(); ++i) handles.push_back(cvToAwk(seq[i]));
       } else {
         handles.assign(a, a + n);
       }
       return newAwkValue(int64_t(dkSelect(handles)));
     }},
    // The open output files are written before the process ends.
    {"dk_native_os_exit", 1, 1, 0, false,
     [](const AwkValue* a, size_t) -> AwkValue {
       try {
         flushAllOutFiles();
       } catch (...) {
         // The exit goes on; a failing file has reported itself.
       }
       dkNativeOsExit(a[0]);
     }},
    {"bn_new", 0, 1, 0, false,
     [](const AwkValue* a, size_t n) {
       return newAwkValue(int64_t(ombrix_bn_new(n > 0 ? bnArg(a, 0) : 0)));
     }},
    {"bn_from_str", 1, 1, 0, false,
     [](const AwkValue* a, size_t) {
       std::string text(toStr(a[0]).view());
       return newAwkValue(int64_t(ombrix_bn_from_str(text.c_str())));
     }},
    {"bn_to_str", 1, 1, 0, false, [](const AwkValue* a, size_t) { return bnText(bnArg(a, 0)); }},
    // A handle that is not live is an error rather than "equal".
    {"bn_cmp", 2, 2, 0, false,
     [](const AwkValue* a, size_t) {
       int64_t x = bnArg(a, 0);
       int64_t y = bnArg(a, 1);
       int64_t c = ombrix_bn_cmp(x, y);
       if (c == -2)
         throw ValueError("ombrix: bn_cmp: invalid big-number handle " +
                          std::to_string(ombrix_bn_cmp(x, x) == -2 ? x : y));
       return newAwkValue(c);
     }},
    {"bn_free", 1, 1, 0, false, bn1<ombrix_bn_free>},
    {"bn_get_int64", 1, 1, 0, false, bn1<ombrix_bn_get_int64>},
    {"bn_set_int", 2, 2, 0, false, bn2<ombrix_bn_set_int>},
    {"bn_copy", 2, 2, 0, false, bn2<ombrix_bn_copy>},
    {"bn_add_word", 2, 2, 0, false, bn2<ombrix_bn_add_word>},
    {"bn_sub_word", 2, 2, 0, false, bn2<ombrix_bn_sub_word>},
    {"bn_mul_word", 2, 2, 0, false, bn2<ombrix_bn_mul_word>},
    {"bn_div_word", 2, 2, 0, false, bn2<ombrix_bn_div_word>},
    {"bn_add", 3, 3, 0, false, bn3<ombrix_bn_add>},
    {"bn_sub", 3, 3, 0, false, bn3<ombrix_bn_sub>},
    {"bn_mul", 3, 3, 0, false, bn3<ombrix_bn_mul>},
    {"bn_lshift", 3, 3, 0, false, bn3<ombrix_bn_lshift>},
    {"bn_exp_word", 3, 3, 0, false, bn3<ombrix_bn_exp_word>},
    {"bn_div", 4, 4, 0, false, bn4<ombrix_bn_div>},
    {"_vec_splat", 3, 3, 0, false, v3<rtVecSplat>},
    {"_vec_expect", 3, 3, 0, false, v3<rtVecExpect>},
    {"_vec_with", 3, 3, 0, false, v3<rtVecWith>},
    {"_vec_lane", 2, 2, 0, false, v2<rtVecLane>},
    {"_vec_lanes", 1, 1, 0, false, v1<rtVecLanes>},
    {"_vec_bin", 3, 3, 0, false, v3<rtVecBin>},
    {"_vec_cmp", 3, 3, 0, false, v3<rtVecCmp>},
    {"_vec_un", 2, 2, 0, false, v2<rtVecUn>},
    {"_vec_select", 3, 3, 0, false, v3<rtVecSelect>},
    {"_vec_reduce", 2, 2, 0, false, v2<rtVecReduce>},
    // A list or a value; an array named by the call goes through the entry below.
    {"_vec_load", 4, 4, 0, false,
     [](const AwkValue* a, size_t) { return rtVecLoad(a[0], a[1], a[2], a[3]); }},
    {"_vec_store", 3, 3, 0, false,
     [](const AwkValue* a, size_t) { return rtVecStore(a[0], a[2], a[1]); }},
    {"_json_native_parse", 5, 5, 0, false,
     [](const AwkValue* a, size_t) { return awkJsonNativeParse(a[0], a[1], a[2], a[3], a[4]); }},
    // A subscript of a call's or parenthesised expression's result: one
    // byte of a bytes value (later subscripts ignored), else the key path.
    {"_result_index", 2, -1, 0, false,
     [](const AwkValue* a, size_t n) {
       if (a[0].extKind == vekBytes && a[0].extRef) return bytesGetIndex(a[0], toNum(a[1]));
       return n == 2 ? awkGetPath1(a[0], a[1]) : awkGetPath(a[0], a + 1, n - 1);
     }},
    {"ValueList", 0, -1, 0, false, [](const AwkValue* a, size_t n) { return awkValueList(a, n); }},
    {"ValueCOWCopies", 0, 0, 0, false, [](const AwkValue*, size_t) { return awkValueCowCopies(); }},
    {"ValueCOWReset", 0, 0, 0, false,
     [](const AwkValue*, size_t) {
       valueCowCopiesReset();
       return newAwkValueNum(0);
     }},
    {"ValueDict", 0, -1, 0, true,
     [](const AwkValue* a, size_t n) {
       if (n % 2 != 0) throw ValueError("ombrix: ValueDict expects key/value pairs");
       std::vector<AwkValue> keys, vals;
       for (size_t i = 0; i + 1 < n; i += 2) {
         keys.push_back(a[i]);
         vals.push_back(a[i + 1]);
       }
       return awkValueDict(keys.data(), keys.size(), vals.data(), vals.size());
     }},
    // The arguments left out read as unset values.
    {"MakeCollection", 0, 7, 0, false,
     [](const AwkValue* a, size_t n) {
       AwkValue v[7];
       for (size_t i = 0; i < n && i < 7; ++i) v[i] = a[i];
       return awkMakeCollection(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
     }},
};

// A Nim program's own start installs handlers for these signals (and
// ignores SIGPIPE) before any of its code runs: what the process inherited
// is noted first, as signal_ignored reports it.
[[gnu::constructor]] void noteSignalsBeforeNimStart() {
  for (int num : {SIGINT, SIGPIPE, SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS})
    noteInheritedSignal(num);
}

const NativeRow* rowOf(std::string_view name) {
  static const auto* index = new RowIndex<NativeRow>(kRows);
  return index->find(name);
}

}  // namespace

bool nimNativeShape(std::string_view name, NimNativeShape& shape) {
  const NativeRow* r = rowOf(name);
  if (!r) return false;
  shape = NimNativeShape{r->minArgs, r->maxArgs, r->firstRun, r->pairs};
  return true;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// The built-in named on its `n` values, in the order the call wrote them.
void ombrix_nb_native(const char* name, long nameLen, const void* args, long n, void* dst) {
  abiGuardVoid([&](AbiState&) {
    std::string_view nm(name, size_t(nameLen > 0 ? nameLen : 0));
    const NativeRow* r = rowOf(nm);
    if (!r) throw std::runtime_error("no such built-in: " + std::string(nm));
    size_t m = n > 0 ? size_t(n) : 0;
    if (m < size_t(r->minArgs) || (r->maxArgs >= 0 && m > size_t(r->maxArgs)))
      throw std::runtime_error("wrong argument count for " + std::string(nm));
    *static_cast<AwkValue*>(dst) = r->fn(static_cast<const AwkValue*>(args), m);
  });
  abiReportPending();
}

// _vec_load (op 0: element type, lanes, offset) and _vec_store (op 1: the
// Vec, offset) on an array the call names.
void ombrix_nb_vec_array(int op, void* array, const void* args, void* dst) {
  abiGuardVoid([&](AbiState&) {
    const AwkValue* a = static_cast<const AwkValue*>(args);
    AwkArray* arr = static_cast<AwkArray*>(array);
    *static_cast<AwkValue*>(dst) =
        op == 0 ? rtVecLoad(a[0], a[1], arr, a[2]) : rtVecStore(arr, a[1], a[0]);
  });
  abiReportPending();
}

}  // extern "C"
