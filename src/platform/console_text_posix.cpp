#include "platform/console_text.h"

namespace platform {

void useUnchangedStandardOutput() {
    // POSIX streams never translate line ends.
}

}  // namespace platform
