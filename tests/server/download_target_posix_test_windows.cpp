// The cases of download_target_posix_test.cpp, skipped on Windows with the reason.
#include <gtest/gtest.h>

#include "download_target_fixture.h"

namespace {

using testing_support::DownloadTargetTest;

// Keeps the POSIX case's fixture and name, so on Windows the run lists it as skipped with its
// reason.
TEST_F(DownloadTargetTest, FifoIsWrittenIntoNotReplaced) {
    GTEST_SKIP() << "Windows has no FIFOs at a path";
}

TEST_F(DownloadTargetTest, FifoWithoutAReaderIsRefusedAtOnce) {
    GTEST_SKIP() << "Windows has no FIFOs at a path";
}

TEST_F(DownloadTargetTest, CharacterDevicesAreWrittenIntoNotReplaced) {
    GTEST_SKIP() << "Windows has no terminal device (pty) to open at a path; the null device's case runs";
}

// Plain TEST, as in the POSIX file, because that case forks a child and uses no download fixture.
TEST(TemporaryFilesTest, InterruptRemovesWhatIsStillTemporary) {
    GTEST_SKIP() << "the case forks a child that ends without its destructors; Windows has no fork";
}

}  // namespace
