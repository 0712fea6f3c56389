// A fresh folder for one platform test, made with std::filesystem only (Windows has no mkdtemp).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace platformtest {

// Owns one freshly named folder under the system temporary folder and removes it, with its
// contents, on destruction; copying is deleted so no two objects remove the same folder.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        // Up to 100 random names are tried; create_directory returns false for a name that already
        // exists, so a clash just tries again, and if all fail path_ stays empty and made() is
        // false.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("arvex-platform-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
        }
    }
    ~ScratchFolder() {
        // Errors are swallowed so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] bool made() const { return !path_.empty(); }
    [[nodiscard]] std::filesystem::path path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    // Binary mode keeps the bytes exact; text mode on Windows would rewrite line endings.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace platformtest
