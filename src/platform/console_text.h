// The terminal's text as the program writes it: lines end in LF on every platform (Windows' C runtime would
// turn each into CR LF in text mode, which changes the bytes a script or a test reads).
#pragma once

namespace platform {

// Puts standard output and standard error into binary mode. Call once at the start of main().
void useUnchangedStandardOutput();

}  // namespace platform
