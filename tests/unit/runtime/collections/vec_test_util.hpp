// The fixture and small builders shared by the Vec tests: the modules a Vec
// needs, short value constructors, and the message of a fatal error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/fatal_of.hpp"

namespace ombrix::vectest {

class VecFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    initBytesModule();
    initCollectionsModule();
    initVecModule();
  }
};

using testing::fatalOf;

inline std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }
inline AwkValue S(const char* s) { return newAwkValue(s); }
inline AwkValue N(double x) { return newAwkValueNum(x); }
inline AwkValue I(int64_t n) { return newAwkValue(n); }

}  // namespace ombrix::vectest
