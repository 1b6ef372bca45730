// The branches a parse takes of the top-level `when` items whose branches
// declare structs or enums. The parser fills its struct and enum tables
// before any condition can be decided, so such a program is parsed twice:
// once to decide the conditions, then with the choices made.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace ombrix {

struct WhenChoices {
  // False for the first parse, whose tree only serves to decide the
  // conditions: the declarations of every branch fill the tables as they
  // come, so the checks that read them (a constructor's argument count, an
  // enum's members) are not made. True for the second: `taken` gives, by
  // the source file (as its nodes name it), line and column of the `when`
  // token, the branch that exists (-1: none); the others are skipped
  // unread. A `when` it does not name has every branch read.
  bool decided = false;
  std::map<std::tuple<std::string, std::int64_t, std::int64_t>, std::int64_t> taken;
  // Set by the first parse when it met such a `when`: the second is needed.
  bool needsSecondParse = false;
};

}  // namespace ombrix
