// What a misbehaving server can make a download do: the raw path stores at most the announced size, every
// exchange ends by its whole deadline, a file larger than the cap is refused unread, and nothing is left
// behind or replaced when a download fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostile_server.h"
#include "server/raw_download.h"
#include "server/server_client.h"
#include "support/temp_dir.h"

namespace {

using namespace server;
using testsupport::HostileServer;
using testsupport::rawReplyPrefix;

class DownloadBoundsTest : public ::testing::Test {
protected:
    RawDownloadOutcome download(const HostileServer& hostile, const std::filesystem::path& target) {
        Endpoint endpoint;
        endpoint.host = endpoint.hostHeader = "127.0.0.1";
        endpoint.port = hostile.port();
        endpoint.requestPath = "/support/api_support.php";
        const std::vector<std::uint8_t> payload(100, 'p');
        return rawPostToFile(endpoint, settings, target.string(), &payload, &sink);
    }

    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    RawDownloadSettings settings;
    ProgressSink sink;
    testsupport::TempDir tmp;
    std::filesystem::path folder{tmp.path()};
};

// An endless body after a small announced size: the download stops at the first byte too many. The server
// would send 32 MiB; what it got rid of before the client hung up is at most what the sockets buffer.
TEST_F(DownloadBoundsTest, EndlessBodyAfterTheAnnouncedSizeStopsAtIt) {
    struct Case {
        const char* name;
        std::int64_t announced;
        bool existingTarget;
    };
    const Case cases[] = {
        {"100 bytes announced, new file", 100, false},
        {"100 bytes announced, existing file kept", 100, true},
        {"0 bytes announced", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir caseTmp;
        folder = caseTmp.path();
        const std::filesystem::path target = folder / "out.bin";
        if (c.existingTarget) std::ofstream(target) << "the user's own file";
        HostileServer hostile({rawReplyPrefix(c.announced)});
        const RawDownloadOutcome outcome = download(hostile, target);
        EXPECT_EQ(outcome.code(), RawDownloadResult::sizeMismatch);
        EXPECT_EQ(outcome.cause(),
                  "the server sent more than the " + std::to_string(c.announced) + " bytes it announced");
        hostile.waitForAnEnd();
        EXPECT_LT(hostile.bodyBytesSent(), 32u << 20) << "the client read on after the announced size";
        if (c.existingTarget) {
            EXPECT_EQ(namesInFolder(), std::vector<std::string>{"out.bin"});
            EXPECT_EQ(testsupport::readBytes(target.string()), "the user's own file");
        } else {
            EXPECT_TRUE(namesInFolder().empty()) << "a failed download leaves nothing";
        }
    }
}

// A server that sends one byte at a time, each well within the time-out between reads, is cut off by the
// whole exchange's deadline. The trickle itself stops after 1000 bytes, which announce 100 000.
TEST_F(DownloadBoundsTest, TrickleEndsAtTheWholeDeadline) {
    settings.bodyTimeoutMs = 5000;
    settings.wholeTimeoutMs = 300;
    HostileServer hostile({rawReplyPrefix(100000), 1000, 5});
    const RawDownloadOutcome outcome = download(hostile, folder / "slow.bin");
    EXPECT_EQ(outcome.code(), RawDownloadResult::readFailed);
    EXPECT_NE(outcome.cause().find("did not arrive within 300 ms"), std::string::npos) << outcome.cause();
    EXPECT_TRUE(namesInFolder().empty());
}

// A file announced larger than the cap is refused before a byte of it is stored.
TEST_F(DownloadBoundsTest, AnnouncedSizeAboveTheCapIsRefusedUnread) {
    settings.maxFileBytes = 1000;
    HostileServer hostile({rawReplyPrefix(5000), 5000});
    const RawDownloadOutcome outcome = download(hostile, folder / "big.bin");
    EXPECT_EQ(outcome.code(), RawDownloadResult::sizeMismatch);
    EXPECT_EQ(outcome.cause(),
              "the server announced 5000 bytes, more than the 1000 bytes a downloaded file may have");
    EXPECT_TRUE(namesInFolder().empty());
}

// The reply head and the status block: a head that is too long says so, not that time ran out.
TEST_F(DownloadBoundsTest, LongReplyHeadHasItsOwnSentence) {
    HostileServer hostile({"HTTP/1.1 200 OK\r\nX-Padding: " + std::string(3000, 'p') + "\r\n\r\n", 0});
    const RawDownloadOutcome outcome = download(hostile, folder / "x.bin");
    EXPECT_EQ(outcome.code(), RawDownloadResult::protocol);
    EXPECT_EQ(outcome.cause(), "the reply head from 127.0.0.1:" + std::to_string(hostile.port()) +
                                   " is longer than 2048 characters");
}

// The library path (answers into memory): a trickle that never stalls for the stall time-out still ends.
TEST_F(DownloadBoundsTest, LibraryPathTrickleEndsAtTheWholeDeadline) {
    HostileServer hostile({"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 1000, 5});
    ServerClient client([](std::int32_t, const std::string&, std::int32_t, std::uint32_t) {});
    client.endpoint.host = client.endpoint.hostHeader = "127.0.0.1";
    client.endpoint.port = hostile.port();
    client.session.cryptEnabled = false;
    client.transport.stallTimeoutMs = 5000;
    client.transport.wholeTimeoutMs = 300;
    client.device = {"AK02", "00012345", "14-09-2010", "Arvex", "1"};
    std::string answer;
    const RequestOutcome outcome = client.requestText(kRequestAuth, answer, nullptr, nullptr, true);
    EXPECT_EQ(outcome, RequestResult::postFailed);
    EXPECT_NE(outcome.cause.find("did not arrive within 300 ms"), std::string::npos) << outcome.cause;
    EXPECT_TRUE(answer.empty());
}

}  // namespace
