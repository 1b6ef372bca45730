// File-private functions: a top-level function whose name begins with "_"
// belongs to the file that defines it. When several files define one of
// one name, every file's but the last one's (in program order) takes a name
// of its own, and so do that file's calls of it, its values of it and its
// hatches of it: every analysis, the interpreter and each back end then
// meet one function per name. The last keeps the name, so a file that
// defines none reaches it, as a call always did.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"

namespace ombrix {

// Renames as above; a program without two files defining one private name
// is left as it is. Lets and locals must be resolved already: a variable
// named like the function that is no parameter of the enclosing function
// is a value of the function.
void separateFilePrivateFunctions(Node* program);

// The name the private function `name` of `file` takes: the name, "__of_"
// and the 64-bit FNV-1a hash of the file name in 16 hexadecimal digits.
std::string filePrivateName(std::string_view name, std::string_view file);
// Drops the suffix filePrivateName adds; false when there is none.
bool stripFilePrivateSuffix(std::string_view& name);

// How separateFilePrivateFunctions learns the file a node was written in
// while this lives (by default the node's srcFile): several program files
// are parsed as one text and get their own files only after the analysis.
class WrittenFilesScope {
 public:
  explicit WrittenFilesScope(std::function<std::string(const Node*)> fileOf);
  ~WrittenFilesScope();
  WrittenFilesScope(const WrittenFilesScope&) = delete;
  WrittenFilesScope& operator=(const WrittenFilesScope&) = delete;

 private:
  std::function<std::string(const Node*)> saved_;
};

}  // namespace ombrix
