#include <windows.h>

#include <stdlib.h>

#include "platform/temporary_folder.h"

namespace platform {

const std::vector<std::string>& temporaryFolderVariables() {
    // GetTempPath reads TMP first, then TEMP: both are set so that neither an old TEMP nor an old TMP wins.
    static const std::vector<std::string> names = {"TMP", "TEMP"};
    return names;
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    // The C runtime's copy (getenv) and the system's block (GetTempPath, child processes) are separate.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
    ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace platform
