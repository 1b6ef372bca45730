// Signal rules: the recording handler the process installs, and delivery of
// recorded signals to the program's signal actions at safe points.
#pragma once

#include <exception>

#include "interp/exec/interp.hpp"
#include "runtime/system/signals.hpp"

namespace ombrix {

// The block executors' pre-check: handlers exist, none is running, and the
// process recorded a signal.
inline bool signalDeliveryDue(const Interp& in) noexcept {
  return in.hasSignalHandlers && !in.inSignalHandler && hasPendingSignal();
}

// What a SIGINT raises in an interruptible run: not a run-time error of the
// program, so protected evaluations (dk_try) let it through.
class InterruptedRun : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

void installSignalHandlers(Interp& in);
// Runs the actions of pending signals. next, nextfile and exit inside a
// handler leave as InterpSignal, after the saved state is restored.
void deliverPendingSignals(Interp& in);
void publishSignalInfo(Interp& in, int sig);

}  // namespace ombrix
