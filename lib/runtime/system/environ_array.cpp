// populateEnviron over the C library's environ list.
#include "runtime/system/environ_array.hpp"

#include <cstring>
#include <string_view>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_value.hpp"

// Splits the process's NAME=VALUE strings and copies the pairs into an AWK array, in environ
// order.
extern char** environ;

namespace ombrix {

void populateEnviron(AwkArray& arr) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // Only the first "=" separates: "A=b=c" is stored as name "A", value "b=c".
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) {
      arr.set(std::string_view(), newAwkValueFromField(std::string_view(*e)));
      continue;
    }
    arr.set(std::string_view(*e, size_t(eq - *e)), newAwkValueFromField(std::string_view(eq + 1)));
  }
}

}  // namespace ombrix
