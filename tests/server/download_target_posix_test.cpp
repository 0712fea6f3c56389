// Where a downloaded file goes, the cases that need what only POSIX has: a FIFO is written into (and refused
// when nobody reads it), a terminal's device shows the bytes, and an interrupted run (a forked child here)
// removes its temporary files. download_target_posix_test_windows.cpp skips them on Windows, saying why.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "base/temporary_files.h"
#include "download_target_fixture.h"

namespace {

using namespace server;
using testing_support::DownloadTargetTest;

TEST_F(DownloadTargetTest, FifoIsWrittenIntoNotReplaced) {
    const std::string fifo = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader opens first (the download refuses a FIFO nobody reads); it gets the file's bytes.
    std::promise<void> opened;
    auto reader = std::async(std::launch::async, [&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        opened.set_value();
        ::fcntl(fd, F_SETFL, 0);
        // Wait for the writer: a read before it opens would see an end of file at once.
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, -1);
        std::string text = readAll(fd);
        ::close(fd);
        return text;
    });
    opened.get_future().wait();
    const RawDownloadOutcome outcome = downloadTo(fifo);
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_EQ(reader.get(), expected);
    struct stat found {};
    ASSERT_EQ(::lstat(fifo.c_str(), &found), 0);
    EXPECT_TRUE(S_ISFIFO(found.st_mode)) << "the FIFO was replaced by a file";
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"pipe"});
}

TEST_F(DownloadTargetTest, FifoWithoutAReaderIsRefusedAtOnce) {
    const std::string fifo = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RawDownloadOutcome outcome = downloadTo(fifo);
    EXPECT_EQ(outcome.code(), RawDownloadResult::cannotCreate);
    EXPECT_EQ(outcome.cause(), "nobody reads the FIFO '" + fifo + "'");
}

TEST_F(DownloadTargetTest, CharacterDevicesAreWrittenIntoNotReplaced) {
    // A terminal's device (a pty) shows the bytes.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pty = ::ptsname(master);
    struct termios raw {};
    const int slave =
        ::open(pty.c_str(), O_RDWR | O_NOCTTY);  // kept open, so the master never sees a hang-up
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    auto reader = std::async(std::launch::async, [&] {
        std::string text;
        char buffer[4096];
        while (text.size() < expected.size()) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    });
    const RawDownloadOutcome outcome = downloadTo(pty);
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_EQ(reader.get(), expected);
    ::close(slave);
    ::close(master);

    // /dev/null: TheNullDeviceIsWrittenIntoNotReplaced (download_target_test.cpp).
}

// An interrupted run removes the temporary files that exist at that moment (a download's, the simulated
// box's memory file being saved); a committed one is kept.
TEST(TemporaryFilesTest, InterruptRemovesWhatIsStillTemporary) {
    testsupport::TempDir dir;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        base::TemporaryFile pending(dir.file("pending-XXXXXX"));
        base::TemporaryFile kept(dir.file("kept-XXXXXX"));
        const bool committed = kept.commit([&](const std::string& from) {
            return std::rename(from.c_str(), dir.file("kept").c_str()) == 0;
        });
        const char said = pending.isOpen() && committed ? 'y' : 'n';
        (void)::write(ends[1], &said, 1);
        base::removeTemporaryFilesForExit();
        ::_exit(0);  // as the interrupt does: no destructor runs
    }
    ::close(ends[1]);
    char said = 0;
    ASSERT_EQ(::read(ends[0], &said, 1), 1);
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(said, 'y');
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

}  // namespace
