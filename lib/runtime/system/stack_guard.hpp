// Stack overflow on the thread that runs a program: recursion that never
// ends (or is far too deep) stops with a message and status 2 instead of a
// bare crash.
#pragma once

namespace ombrix {

// Guards the calling thread's stack: a fault at its end writes
// "ombrix: function calls nested too deeply (stack overflow)" on standard
// error and ends the process with status 2. Any other fault keeps the
// default action. Call once, on the thread whose stack is to be guarded.
void installStackOverflowGuard() noexcept;

}  // namespace ombrix
