// Reading a whole file into a string with plain system calls: the program's
// sources, modules and pattern files. No stream classes, so a start pulls in
// no file-stream tables.
#pragma once

#include <string>

namespace ombrix {

// The file's bytes in `out`; false with the errno in `err` when it cannot be
// opened or read (a directory gives EISDIR).
bool readWholeFile(const std::string& path, std::string& out, int& err);

}  // namespace ombrix
