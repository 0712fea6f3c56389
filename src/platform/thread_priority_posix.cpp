#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/thread_priority.h"

namespace platform {

void raiseCurrentThreadPriority() {
    // Linux keeps the nice value per thread.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, thread, -10);
}

}  // namespace platform
