// Where a downloaded file goes: a FIFO or a character device is written into, a regular file is replaced
// keeping its permission bits (or kept, with the next free "NAME (n).EXT" taken), a symbolic link is
// refused unless allowed, and a long name does not fail because of the temporary name beside it.
#include "server/download_target.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

#include "base/temporary_files.h"
#include "server/raw_download.h"
#include "sim/server/sample_catalogue.h"
#include "stand_in_fixture.h"

namespace {

using namespace server;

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
    // A terminal's device (a pty) shows the bytes; /dev/null swallows them and stays a device.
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
    RawDownloadOutcome outcome = downloadTo(pty);
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_EQ(reader.get(), expected);
    ::close(slave);
    ::close(master);

    outcome = downloadTo("/dev/null");
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    struct stat found {};
    ASSERT_EQ(::stat("/dev/null", &found), 0);
    EXPECT_TRUE(S_ISCHR(found.st_mode));
}

TEST_F(DownloadTargetTest, SymbolicLinksAreRefusedUnlessAllowed) {
    const std::filesystem::path pointee = folder / "pointee";
    std::ofstream(pointee) << "pointed at";
    const std::filesystem::path link = folder / "link";
    std::filesystem::create_symlink(pointee, link);
    RawDownloadOutcome outcome = downloadTo(link.string());
    EXPECT_EQ(outcome.code(), RawDownloadResult::cannotCreate);
    EXPECT_EQ(outcome.cause(),
              "'" + link.string() + "' is a symbolic link: it is neither followed nor replaced");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    client.rawDownload.output.replaceLinks = true;
    outcome = downloadTo(link.string());
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(link), expected);
    EXPECT_EQ(readFile(pointee), "pointed at") << "the file the link pointed to is untouched";
}

TEST_F(DownloadTargetTest, ReplacedFileKeepsItsPermissionBits) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path target = folder / "kept.bin";
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        const RawDownloadOutcome outcome = downloadTo(target.string());
        ASSERT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
        EXPECT_EQ(readFile(target), expected);
        struct stat found {};
        ASSERT_EQ(::stat(target.c_str(), &found), 0);
        EXPECT_EQ(found.st_mode & 07777, mode);
    }
}

TEST_F(DownloadTargetTest, KeptFilesGetTheNextFreeName) {
    client.rawDownload.output.replaceExisting = false;
    const std::filesystem::path target = folder / "notes.txt";
    std::ofstream(target) << "mine";
    const std::vector<std::string> names = {"notes (1).txt", "notes (2).txt"};
    for (const std::string& name : names) {
        const RawDownloadOutcome outcome = downloadTo(target.string());
        ASSERT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
        EXPECT_EQ(outcome.savedAs, (folder / name).string());
        EXPECT_EQ(readFile(folder / name), expected);
    }
    EXPECT_EQ(readFile(target), "mine");
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"notes (1).txt", "notes (2).txt", "notes.txt"}));
}

TEST_F(DownloadTargetTest, LongNamesDoNotFailOnTheTemporaryName) {
    const std::string name = std::string(246, 'n') + ".bin";  // 250 bytes: the file system allows 255
    const RawDownloadOutcome outcome = downloadTo((folder / name).string());
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_EQ(readFile(folder / name), expected);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{name});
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

TEST(NumberedNameTest, ExtensionStaysLast) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "a (1).txt"}, {"dir.d/a", "dir.d/a (1)"}, {"archive.tar.gz", "archive.tar (1).gz"},
        {"noext", "noext (1)"}, {"./x.bin", "./x (1).bin"},
    };
    for (const auto& [path, numbered] : cases) EXPECT_EQ(numberedName(path, 1), numbered) << path;
}

}  // namespace
