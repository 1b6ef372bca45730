// Calls of `extern` C functions from the interpreter: arguments converted by
// their declared types into the integer and floating slots of one call
// shape, or sent as texts to the coupler server in coupler mode.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Node;

class ExternError : public std::runtime_error {
 public:
  explicit ExternError(const std::string& msg) : std::runtime_error(msg) {}
};

// Set once per interpreted run from --ffi-mode (coupler sets it).
extern bool externUseCoupler;

// Calls the extern declared by `decl`; outs[i] receives the new handle of
// every `outhandle` parameter i, for the caller to assign to the argument.
void callExtern(Node* decl, int64_t argCount, const AwkValue* args, std::vector<AwkValue>& outs,
                AwkValue& result);
void* resolveExternSymbol(Node* decl);
std::vector<std::string> externLibCandidates(const std::string& text);
// The C int a `cint` argument becomes, sign-extended to 64 bits.
int64_t toCInt(double x) noexcept;

}  // namespace ombrix
