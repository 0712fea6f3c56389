// The download target's tests: a download from the stand-in server into a folder of the test's own.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "server/raw_download.h"
#include "stand_in_fixture.h"

namespace testing_support {

class DownloadTargetTest : public testing_support::SampleDownloadTest {
protected:
    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string readAll(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }
};

}  // namespace testing_support
