// Foreign handles: a C-side object (a database connection, an opaque pointer
// an extern function hands back) reaches programs as a string such as
// sqlite3#1, and is turned back into its pointer by type name.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// A value that is no live handle of the asked type (a catchable error).
class AwkFfiError : public std::runtime_error {
 public:
  explicit AwkFfiError(const std::string& msg) : std::runtime_error(msg) {}
};

// Registers ptr under the next number of the type: "type#n".
AwkValue ffiNewHandle(std::string_view typeName, void* ptr);
// The pointer behind a live handle of the type; AwkFfiError otherwise.
void* ffiResolveHandle(std::string_view typeName, const AwkValue& handle);
// Forgets the handle; never fails and leaves the object alone.
void ffiFreeHandle(std::string_view typeName, const AwkValue& handle) noexcept;

}  // namespace ombrix
