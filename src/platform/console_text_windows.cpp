/*
 * Switches standard output and error to binary mode, so LF is written unchanged.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/console_text.h"

namespace platform {

void useUnchangedStandardOutput() {
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace platform
