/*
 * For each temporary-folder variable, the constructor saves its value, or the fact that it was
 * unset, in the order temporaryFolderVariables gives, then sets it to folder; the destructor walks
 * that order to restore or remove each one.
 */
#include "platform/temporary_folder.h"

#include <cstdlib>

namespace platform {

TemporaryFolderOverride::TemporaryFolderOverride(const std::string& folder) {
    for (const std::string& name : temporaryFolderVariables()) {
        const char* old = std::getenv(name.c_str());
        previous_.push_back(old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setEnvironmentVariable(name, folder);
    }
}

TemporaryFolderOverride::~TemporaryFolderOverride() {
    const auto& names = temporaryFolderVariables();
    for (std::size_t i = 0; i < names.size() && i < previous_.size(); ++i)
        setEnvironmentVariable(names[i], previous_[i]);
}

}  // namespace platform
