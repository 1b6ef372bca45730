// Collection literals ([1, 2], {"k": v}, sets, queues, deques) becoming
// collection values, struct field reads, and the compile-time reflection on
// struct and enum types (T.fields, T.variants, T.name).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

void evalCollectionLit(Interp& in, Node* lit, AwkValue& out);
void evalFieldAccess(Interp& in, Node* access, AwkValue& out);
// A struct's or enum's name, field list or variant list; false when the
// type or the question is not known.
bool typeReflect(const Interp& in, std::string_view typeName, std::string_view field,
                 AwkValue& out);
// A new List of the names as string values, in order.
AwkValue stringListValue(const std::vector<std::string>& names);

}  // namespace ombrix
