// The calling thread's scheduling priority, raised where the system lets an ordinary user do it: the worker
// that feeds the box keeps its pace while the rest of the machine is busy.
#pragma once

namespace platform {

// Best effort: an unprivileged process may not raise its priority, and the box works without it.
void raiseCurrentThreadPriority();

}  // namespace platform
