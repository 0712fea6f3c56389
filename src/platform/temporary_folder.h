// The temporary folder a process and its children use, as the system names it: TMPDIR on POSIX, TMP and TEMP
// on Windows (std::filesystem::temp_directory_path reads the same variables).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The environment variables that name the temporary folder here, in the order the system reads them.
[[nodiscard]] const std::vector<std::string>& temporaryFolderVariables();

// Points the temporary folder of this process (and of the programs it starts) at folder while it lives; the
// previous values come back when it ends.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::string& folder);
    ~TemporaryFolderOverride();
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    std::vector<std::optional<std::string>> previous_;  // one per variable; empty when it was unset
};

// Sets (value) or removes (no value) one environment variable of this process.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

}  // namespace platform
