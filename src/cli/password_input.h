// arvex-cli register: the password from a file or a prompt, never from the command line's own words.
#pragma once

#include <cstdio>
#include <string>

#include "base/result.h"

namespace cli {

// No password line is longer (the registration form takes 1 to 64 characters): a longer line is refused,
// and a longer file is not read further.
inline constexpr std::size_t kPasswordLineLimit = 1024;

// The first line of FILE (a regular file or a pipe), without its line end. Fails naming the file when it
// cannot be read, is something else, is empty or its first line is too long.
[[nodiscard]] base::Result<std::string> readPasswordFile(const std::string& path);

// On a terminal: asks on stderr and reads one line with the echo switched off (restored however the run
// ends). Otherwise (a pipe, a file): the first line of standard input, without a prompt.
[[nodiscard]] base::Result<std::string> readPasswordFromInput();

}  // namespace cli
