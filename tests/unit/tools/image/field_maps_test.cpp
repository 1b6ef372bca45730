// Every payload field of the syntax tree is either stored by an image's
// field table or listed as left out with the reason; a new field that is
// neither fails here until someone decides.
#include "tools/image/field_maps.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace ombrix {
namespace {

TEST(FieldMaps, EveryTreeFieldIsClassified) {
  std::ifstream in(std::string(OMBRIX_SOURCE_DIR) + "/lib/frontend/tree/node.hpp");
  ASSERT_TRUE(in) << "node.hpp not found";
  std::stringstream text;
  text << in.rdbuf();
  std::set<std::string> mapped, unmapped;
  for (int l = 0; l < lyCount; ++l) {
    LayoutRows rows = fieldRowsOf(NodeLayout(l));
    for (size_t i = 0; i < rows.count; ++i) mapped.insert(rows.rows[i].member);
  }
  for (size_t i = 0; i < kUnmappedFieldCount; ++i) unmapped.insert(kUnmappedFields[i].member);
  std::regex field(R"(OMBRIX_FIELD\((\w+), (\w+)\))");
  const std::string s = text.str();
  int seen = 0;
  for (std::sregex_iterator it(s.begin(), s.end(), field), end; it != end; ++it) {
    if ((*it)[1] == "L") continue;  // the macro itself
    const std::string name = (*it)[2];
    ++seen;
    EXPECT_TRUE(mapped.count(name) || unmapped.count(name))
        << name << " is neither stored in images nor listed as left out";
    EXPECT_FALSE(mapped.count(name) && unmapped.count(name)) << name << " is listed twice";
  }
  EXPECT_GT(seen, 150);
}

TEST(FieldMaps, KindGroups) {
  EXPECT_EQ(kindGroupOf(nkProgram), 1);
  EXPECT_EQ(kindGroupOf(nkNamespaceActor), 1);
  EXPECT_EQ(kindGroupOf(nkRule), 2);
  EXPECT_EQ(kindGroupOf(nkSelect), 4);
  EXPECT_EQ(kindGroupOf(nkComptime), 3);
  EXPECT_EQ(kindGroupOf(nkSlice), 3);
  EXPECT_EQ(kindGroupOf(nkTry), 4);
}

}  // namespace
}  // namespace ombrix
