// The build-time drift checks of the built-in tables: the registry rows
// validate, the analyzer's signature table agrees with them, and so do the
// collection-operation aliases. The tables are constant, so these run here
// once instead of at every start of the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/registry/builtin_sigs.hpp"

namespace ombrix {
namespace {

using Problems = std::vector<std::string>;

TEST(TableDrift, RegistryRowsValidate) {
  initBuiltinTables();
  EXPECT_EQ(validateRows(builtinRegistry()), Problems{});
  EXPECT_EQ(validateRows(allRegistryRows()), Problems{});
}

TEST(TableDrift, SignatureTableAgreesWithTheRegistry) {
  initBuiltinTables();
  std::vector<SigArity> arities;
  for (const auto& [name, sig] : builtinSigs()) arities.push_back({name, sig.minArgs, sig.maxArgs});
  EXPECT_FALSE(arities.empty());
  EXPECT_EQ(checkSigsAgainstRegistry(arities), Problems{});
}

TEST(TableDrift, CollectionAliasesAgreeWithTheRegistry) {
  initAnalyzer();
  EXPECT_EQ(checkCollectionOpAliases(collectionOpAliasPairs()), Problems{});
}

}  // namespace
}  // namespace ombrix
