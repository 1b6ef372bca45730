// Increments by key slice. A canonical integer key below the dense limit
// goes to the dense part; other keys stay in the byte-key table while the
// array is filled only that way, else take the general road by their text.
#include "interp/support/array_procs.hpp"

#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"

namespace ombrix {

double incrBytesHashed(AwkArray& a, const char* p, size_t n, uint64_t h, double delta) {
  return a.incrBytes(p, n, h, delta);
}

double incrNumBytesHashed(AwkIntArray& a, const char* p, size_t n, uint64_t h, double delta) {
  return a.incrBytes(p, n, h, delta);
}

}  // namespace ombrix
