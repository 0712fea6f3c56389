/*
 * TMPDIR is the only variable; a value goes to setenv with overwriting on, and no value goes to
 * unsetenv.
 */
#include <stdlib.h>

#include "platform/temporary_folder.h"

namespace platform {

const std::vector<std::string>& temporaryFolderVariables() {
    static const std::vector<std::string> names = {"TMPDIR"};
    return names;
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace platform
