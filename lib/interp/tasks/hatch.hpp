// Hatching in the interpreter: the hatch expression, the workers of the
// thread, coop and inline carriers, and the assembly of the small program a
// hatched function or actor runs in an interpreter of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interp/exec/interp.hpp"

namespace ombrix {

void evalHatch(Interp& in, Node* e, AwkValue& out);

// What every worker builds from: the program as parsed and its analysis (a
// hatch inside hatched code starts from the whole program, not from the
// worker's assembled one). Analysing again in a worker would rewrite the
// tree that other threads and the hatcher's active frames are running.
struct HatchSource {
  NodeRef program;
  std::shared_ptr<const AnalysisResult> analysis;
};
// The run's source; the analysis outlives every worker.
void setHatchSource(const NodeRef& program, const AnalysisResult* analysis);
// A source of the calling thread's own while the scope lives: a compile-time
// fragment's program, or a thread worker's, so that its hatches build from
// the same program and analysis.
class HatchSourceScope {
 public:
  explicit HatchSourceScope(HatchSource source);
  ~HatchSourceScope();
  HatchSourceScope(const HatchSourceScope&) = delete;
  HatchSourceScope& operator=(const HatchSourceScope&) = delete;

 private:
  HatchSource source_;
  const HatchSource* outer_;
};
// The source a hatch by `in` builds from: the thread's own, else the run's,
// else in's program with no analysis (its workers then analyse a copy).
HatchSource currentHatchSource(const Interp& in);

// Why hatched code fails when a next or nextfile leaves it.
inline constexpr const char* kLeftByNextText = "a next or nextfile left the hatched code";

// Assembly shared by every entry point.
InterpRef newWorkerInterp(const HatchSource& source, Dialect dialect);
NodeList bindHatchArgs(Interp& ip, std::string_view prefix, const std::vector<std::string>& args);
NodeList buildCallItems(Node* program, const std::string& fnName, const NodeList& argNodes,
                        std::string_view resultVar);
std::optional<NodeList> buildActorItems(Interp& ip, const std::string& name);
void installItems(Interp& ip, NodeList items);
void runBeginAbsorbingExit(Interp& ip);
// One message as an input record; false when a rule ran `exit`.
bool deliverRecord(Interp& ip, std::string_view text);
// The END rules with `exit` absorbed.
void runEndAbsorbingExit(Interp& ip);
AwkValue readGlobal(Interp& ip, std::string_view name);

// A method call on a task handle (the receiver is the call's first
// argument): a Result for an inline handle, a future for a coop handle;
// false for any other receiver.
bool callOnHandle(Interp& in, Node* call, AwkValue& out);
AwkValue callInlineHandle(Interp& ip, const std::string& nsName, const std::string& method,
                          const std::vector<AwkValue>& args);
// await: a future's reply (received once), any other value unchanged.
AwkValue awaitValue(const AwkValue& v);

// Inline tasks (per thread).
struct ActorTaskState;
ActorTaskState* inlineStateOf(std::string_view h);
bool isInlineHandle(std::string_view h);
void sendToInline(std::string_view h, const AwkValue& v);
AwkValue recvInline(std::string_view h);
AwkValue tryRecvInline(std::string_view h);
void closeInline(std::string_view h);
bool inlineIsAlive(std::string_view h);
// Alive and still taking messages (no `exit` ran).
bool inlineIsOpen(std::string_view h);

// The run of a program that hatches: coop programs run inside the scheduler;
// the thread carrier is shut down after. The exit status.
int64_t runWithCarriers(Interp& in, int64_t (*run)(Interp&));

}  // namespace ombrix
