// The UTF-8 entries of compiled programs: validity, counting, indexing,
// code points, slicing and case mapping by code point, each one call of the
// UTF-8 text module on value handles.
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/text/unicode_case.hpp"
#include "runtime/text/utf8text.hpp"

using namespace ombrix;

extern "C" {

double ombrix_utf8_valid_vh(int s) { return abiServiceNumber<rtUtf8Valid>(s); }
double ombrix_utf8_invalid_at_vh(int s) { return abiServiceNumber<rtUtf8InvalidAt>(s); }
double ombrix_utf8_rune_len_vh(int s) { return abiServiceNumber<rtUtf8RuneLen>(s); }
double ombrix_utf8_rune_index_vh(int s, int t) { return abiServiceNumber<rtUtf8RuneIndex>(s, t); }
double ombrix_utf8_rune_width_vh(int s, int pos) {
  return abiServiceNumber<rtUtf8RuneWidth>(s, pos);
}
double ombrix_utf8_rune_code_vh(int s, int pos) { return abiServiceNumber<rtUtf8RuneCode>(s, pos); }
int ombrix_utf8_sanitize_vh(int s) { return abiServiceHandle<rtUtf8Sanitize>(s); }
int ombrix_utf8_chr_vh(int code) { return abiServiceHandle<rtUtf8Chr>(code); }
int ombrix_utf8_rune_substr_vh(int s, int start, int length) {
  return abiServiceHandle<rtUtf8RuneSubstr>(s, start, length);
}
int ombrix_utf8_case_vh(int s, int op, int lang) {
  return abiServiceHandle<rtUtf8Case>(s, op, lang);
}

}  // extern "C"
