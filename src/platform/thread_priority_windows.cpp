#include <windows.h>

#include "platform/thread_priority.h"

namespace platform {

void raiseCurrentThreadPriority() {
    // Above normal needs no privilege; time-critical would starve the user's own input.
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace platform
