// Coprocesses: children started from a shell line or an argument vector,
// recorded under numeric tokens (from 1, never reused) in a process-wide
// table with its own lock, and the line, raw and lifetime operations on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct SpawnOpts {
  std::string cwd;
  std::vector<std::pair<std::string, std::string>> env;
  bool pipeStdin = false, pipeStdout = false, pipeStderr = false;
  bool detach = false;  // the three standard streams on /dev/null
};

bool extractArgvSeq(const AwkValue& v, std::vector<std::string>& argv);
bool parseSpawnOpts(const AwkValue& v, SpawnOpts& opts);
// Starts argv (PATH searched when argv[0] has no "/") with the pipes the
// options ask for; false when it could not start.
bool spawnArgv(const std::vector<std::string>& argv, const SpawnOpts& opts, int& pid, int fds[3]);
// The exit code of a wait status: the status, 128 + signal, -1 stopped.
int64_t decodeWaitStatus(int status);

AwkValue dkNativeCoprocSpawn(const AwkValue& command);
AwkValue dkNativeCoprocSpawnArgv(const AwkValue& argv);
AwkValue dkNativeCoprocSpawnArgvOpts(const AwkValue& argv, const AwkValue& opts);
AwkValue dkNativeCoprocExecArgv(const AwkValue& argv);
AwkValue dkNativeCoprocExecArgvOpts(const AwkValue& argv, const AwkValue& opts);
AwkValue dkNativeCoprocWrite(const AwkValue& token, const AwkValue& text);
AwkValue dkNativeCoprocRead(const AwkValue& token);
AwkValue dkNativeCoprocReadErr(const AwkValue& token);
AwkValue dkNativeCoprocReadAll(const AwkValue& token, int64_t timeoutMs);
AwkValue dkNativeCoprocReadDeadline(const AwkValue& token, int64_t timeoutMs);
AwkValue dkNativeCoprocTimedOut();
AwkValue dkNativeCoprocIsAlive(const AwkValue& h);
AwkValue dkNativeCoprocExitCode(const AwkValue& h);
AwkValue dkNativeCoprocKill(const AwkValue& h);
AwkValue dkNativeCoprocForceKill(const AwkValue& h);
AwkValue dkNativeCoprocWait(const AwkValue& token);
AwkValue dkNativeCoprocClose(const AwkValue& token);

// The task router's test: the text is a whole decimal naming a live entry.
bool isLiveCoprocToken(const AwkValue& v);
// One line of the child's output for a task receive: (got, line); false at
// end of output. A time-out below 0 waits without limit.
std::pair<bool, std::string> coprocRecvLine(int64_t token, int64_t timeoutMs, bool& timedOut);
bool coprocCanRead(int64_t token);
// Writes one line; false when the child's input is gone.
bool coprocSendLine(int64_t token, const std::string& line);
// Records a child started elsewhere (hatching) with its three pipe ends.
int64_t coprocRecord(int pid, int inFd, int outFd, int errFd);
int64_t coprocTokenOf(const AwkValue& v);

}  // namespace ombrix
