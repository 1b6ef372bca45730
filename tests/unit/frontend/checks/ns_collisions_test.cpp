// Flat names of namespaced declarations give one name one meaning: two
// paths on one prefix, two namespaced names on one flat name, and a plain
// function written under a namespaced function's flat name are refused,
// while a use of the flat name (it means the namespaced one) is not.
#include <gtest/gtest.h>

#include <string>

#include "frontend/checks/ns_collisions.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

TEST(NsCollisions, OneFlatNameOneMeaning) {
  struct Case {
    const char* src;
    const char* mode;
    const char* want;  // "" when accepted
  } cases[] = {
      {"namespace a { function f() { return 1 } }\nnamespace b { function f() { return 2 } }\n"
       "BEGIN { print a.f(), b.f() }\n",
       "hash", ""},
      // A separator inside a name meets a nested path's name.
      {"namespace a { function b__c() { return 1 } }\n"
       "namespace a { namespace b { function c() { return 2 } } }\n"
       "BEGIN { print a.b__c(), a.b.c() }\n",
       "flat", "names 'a.b__c' and 'a.b.c' mangle to the same name 'a__b__c'; rename one of them"},
      // Hashed, the two keep apart.
      {"namespace a { function b__c() { return 1 } }\n"
       "namespace a { namespace b { function c() { return 2 } } }\n"
       "BEGIN { print a.b__c(), a.b.c() }\n",
       "hash", ""},
      {"namespace abc { function f() { return 1 } }\n"
       "function abc__h7862__f() { return 2 }\nBEGIN { print abc.f() }\n",
       "hash", "function 'abc__h7862__f' has the flat name of 'abc.f'; rename it"},
      {"namespace abc { function f() { return 1 } }\nfunction abc__f() { return 2 }\n"
       "BEGIN { print abc.f() }\n",
       "flat", "function 'abc__f' has the flat name of 'abc.f'; rename it"},
      // The other mode's spelling is an ordinary name.
      {"namespace abc { function f() { return 1 } }\nfunction abc__f() { return 2 }\n"
       "BEGIN { print abc.f() }\n",
       "hash", ""},
      // Calling or assigning by the flat name means the namespaced one.
      {"namespace abc { v = 1; function f() { return v } }\n"
       "BEGIN { abc__h7862__v = 2; print abc__h7862__f() }\n",
       "hash", ""},
      {"namespace xa { namespace q { function f() { return 1 } } }\n"
       "namespace yB { namespace q { function f() { return 2 } } }\n",
       "hash",
       "namespaces 'xa.q' and 'yB.q' mangle to the same prefix 'q__hfeac__'; rename one of them "
       "or set `pragma mangle_compat=flat`"},
  };
  for (const Case& c : cases) {
    NodeRef prog = nstest::parseProgramText(c.src);
    EXPECT_EQ(checkNsMangleCollisions(prog.get(), c.mode), c.want) << c.src << c.mode;
  }
}

}  // namespace
}  // namespace ombrix
