// `getval`: raw, optionally timed reads from the main input, a file or a
// command, by byte count (one read call) or up to a delimiter byte (one byte
// per call, never reading ahead), straight from the descriptor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

enum GvSourceKind : uint8_t { gvkMain = 0, gvkFile = 1, gvkCommand = 2 };

// One getval source. Releasing the last reference closes nothing: closing
// is explicit (gvClose).
struct GvSource : RtObject {
  GvSource();
  GvSourceKind kind = gvkMain;
  int fd = 0;
  pid_t process = -1;
  bool isOpen = true;
};

struct GvResult {
  int status = -1;  // 1 data, 0 end of input, -1 no source or an error, -2 timeout
  Str text;
};

struct GvEntry {
  std::string name;
  Ref<GvSource> source;
};
using GvTable = std::vector<GvEntry>;

Ref<GvSource> gvMain();
Ref<GvSource> gvOpenFile(std::string_view path);
Ref<GvSource> gvOpenCommand(std::string_view cmd);

GvResult awkGetval(GvSource* src, int64_t n, std::string_view rs, double timeout);
GvResult awkGetvalMain(Ref<GvSource>& mainSrc, int64_t n, std::string_view rs, double timeout);
GvResult awkGetvalFile(GvTable& table, std::string_view path, int64_t n, std::string_view rs,
                       double timeout);
GvResult awkGetvalCommand(GvTable& table, std::string_view cmd, int64_t n, std::string_view rs,
                          double timeout);

int gvClose(GvSource* src);
// Closes every source of the table and empties it (end of a run).
void closeGvTable(GvTable& table);

}  // namespace ombrix
