// The stand-in server under load and faults: slow clients, many logins, a state folder that cannot be
// written.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "server/documents.h"
#include "server/server_client.h"
#include "sim/server/support_server.h"
#include "support/server_results.h"
#include "support/temp_dir.h"

namespace {

using namespace server;

// A TCP connection to the stand-in that sends what the test tells it to, and nothing by itself.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) : socket_(platform::openSocket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            socket_.valid() && platform::connectSocket(socket_, reinterpret_cast<const sockaddr*>(&address),
                                                       sizeof address) == 0;
    }
    ~RawConnection() { platform::closeSocket(socket_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& text) const {
        return platform::sendSome(socket_, text.data(), text.size()) == static_cast<long>(text.size());
    }
    // Reads until the server ends the connection: true then, false when the guard struck first.
    bool readUntilClosed() const {
        // A guard against a hang only: the server's own deadline is what ends these connections.
        constexpr int kGuardMs = 20000;
        char sink[512];
        for (;;) {
            platform::SocketWait entry{socket_, POLLIN};
            if (platform::waitForSockets(&entry, 1, kGuardMs) <= 0) return false;
            const long got = platform::receiveSome(socket_, sink, sizeof sink);
            if (got == 0) return true;
            if (got < 0) return platform::connectionReset(platform::lastSocketError());
        }
    }

private:
    platform::SocketHandle socket_;
    bool connected_ = false;
};

// A plain-document client of the stand-in for one box.
std::unique_ptr<ServerClient> clientFor(const sim::SupportServer& standIn, const std::string& serial) {
    auto client = std::make_unique<ServerClient>();
    client->session.cryptEnabled = false;
    client->endpoint.requestPath = std::string(kDefaultRequestPath) + "?nocrypt=1";
    client->endpoint.host = "127.0.0.1";
    client->endpoint.port = standIn.port();
    client->transport.connectTimeoutMs = 5000;
    client->device = {"AK02", serial, "14-09-2010", "Arvex", "1"};
    return client;
}

AuthAnswer login(ServerClient& client) {
    std::string answer;
    if (client.requestSimple(kRequestAuth, answer, nullptr, true) != RequestResult::ok)
        return AuthAnswer::unknown;
    return client.parseAuthAnswer(answer);
}

// FILELIST of the top folder with the client's key: done, or unusable when the server refused the key.
FileListResult listTop(ServerClient& client) {
    client.session.currentFolderId = "0";
    std::string answer;
    if (client.requestSimple(kRequestFileList, answer, nullptr, true) != RequestResult::ok)
        return FileListResult::unusable;
    return client.parseFileList(answer, nullptr);
}

// The server's own lines, from every connection thread.
struct CapturedLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    bool has(const std::string& part) {
        std::lock_guard lock(mutex);
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

// More idle connections than the server serves at once, then a real login: the newcomer is served, because
// the connection that has waited longest for its request makes room.
TEST(SupportServerLimitsTest, IdleConnectionsDoNotLockOthersOut) {
    const std::size_t limit = sim::HttpServerLimits{}.maxConnections;
    sim::SupportServer standIn;
    ASSERT_TRUE(standIn.start(0));
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (std::size_t i = 0; i <= limit; ++i) {
        idle.push_back(std::make_unique<RawConnection>(standIn.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto client = clientFor(standIn, "00012345");
        EXPECT_EQ(login(*client), AuthAnswer::ok) << "login " << attempt;
    }
}

// A client that never completes its request is closed at the request deadline, whether it sends nothing or
// one byte at a time, each well within a read's time-out.
TEST(SupportServerLimitsTest, RequestDeadlineEndsSlowClients) {
    CapturedLog log;
    sim::SupportServerOptions options;
    options.http.requestDeadlineMs = 300;
    options.log = log.sink();
    sim::SupportServer standIn(options);
    ASSERT_TRUE(standIn.start(0));
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "one byte at a time" : "nothing sent");
        RawConnection slow(standIn.port());
        ASSERT_TRUE(slow.connected());
        std::atomic<bool> closed{false};
        std::thread sender([&] {
            const std::string head = "POST /support/api_support.php HTTP/1.1\r\nHost: x\r\nX-Slow: ";
            for (std::size_t i = 0; trickle && !closed; ++i) {
                if (!slow.send(std::string(1, head[i % head.size()]))) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the client's pace, not a wait
            }
        });
        EXPECT_TRUE(slow.readUntilClosed());
        closed = true;
        sender.join();
    }
    auto client = clientFor(standIn, "00012345");
    EXPECT_EQ(login(*client), AuthAnswer::ok);
}

// Logins of other boxes, however many, leave a box's key valid; a box's own new logins retire its oldest
// keys beyond the per-box cap, and beyond the overall cap the oldest key of all goes, with a log line.
TEST(SupportServerLimitsTest, ServerKeysAreKeptPerBox) {
    struct Case {
        const char* name;
        sim::KeyLimits limits;
        int otherLogins;
        bool sameOtherBox;
        FileListResult firstBox;
        const char* logged;
    };
    const Case cases[] = {
        {"300 logins of other boxes", {}, 300, false, FileListResult::done, nullptr},
        {"300 logins of one other box", {}, 300, true, FileListResult::done, nullptr},
        {"beyond the overall cap",
         {2, 8},
         8,
         false,
         FileListResult::unusable,
         "the oldest server key of box 00012345 is dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        sim::SupportServerOptions options;
        options.keys = c.limits;
        options.log = log.sink();
        sim::SupportServer standIn(options);
        ASSERT_TRUE(standIn.start(0));
        auto first = clientFor(standIn, "00012345");
        ASSERT_EQ(login(*first), AuthAnswer::ok);
        auto other = clientFor(standIn, "00023456");
        for (int i = 0; i < c.otherLogins; ++i) {
            if (!c.sameOtherBox) other->device.serial = "9" + std::to_string(1000000 + i);
            login(*other);
        }
        EXPECT_EQ(listTop(*first), c.firstBox);
        EXPECT_EQ(listTop(*other), FileListResult::done) << "the newest key is kept";
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.has(c.logged));
        }
        EXPECT_LE(standIn.keyCount(), c.limits.overall);
    }
}

TEST(SupportServerLimitsTest, ABoxKeepsItsNewestKeys) {
    sim::SupportServerOptions options;
    options.keys = {2, 100};
    options.log = [](const std::string&) {};
    sim::SupportServer standIn(options);
    ASSERT_TRUE(standIn.start(0));
    std::vector<std::unique_ptr<ServerClient>> sessions;
    for (int i = 0; i < 3; ++i) {
        sessions.push_back(clientFor(standIn, "00012345"));
        ASSERT_EQ(login(*sessions.back()), AuthAnswer::ok);
    }
    EXPECT_EQ(listTop(*sessions[0]), FileListResult::unusable);
    EXPECT_EQ(listTop(*sessions[1]), FileListResult::done);
    EXPECT_EQ(listTop(*sessions[2]), FileListResult::done);
}

// A registration is answered REGISTER_OK only once it is on disk: while the state folder cannot be written
// (a regular file in its place) the answer is an error and the log says why, and after a restart the
// stored registrations are exactly those answered REGISTER_OK.
TEST(SupportServerLimitsTest, RegistrationsAreAnsweredOnlyOnceStored) {
    const testsupport::TempDir tmp;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(tmp.path()) / "state";
    fs::create_directory(folder);
    CapturedLog log;
    sim::SupportServerOptions options;
    options.stateFile = (folder / "registrations.txt").string();
    options.log = log.sink();

    struct Step {
        const char* serial;
        bool folderWritable;
        AuthAnswer answer;
    };
    const Step steps[] = {
        {"00081111", true, AuthAnswer::registerOk},
        {"00082222", false, AuthAnswer::registerError},
        {"00083333", true, AuthAnswer::registerOk},
    };
    {
        sim::SupportServer standIn(options);
        ASSERT_TRUE(standIn.start(0));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.serial);
            if (!step.folderWritable) {
                fs::rename(folder, folder.string() + ".away");
                std::ofstream(folder.string()) << "a file where the folder was\n";
            }
            auto client = clientFor(standIn, step.serial);
            client->user = {"Ana", std::string("ana.") + step.serial + "@example.com", "pw", "ES"};
            ASSERT_EQ(login(*client), AuthAnswer::ko);
            std::string answer;
            ASSERT_EQ(client->requestSimple(kRequestRegister, answer, nullptr, true), RequestResult::ok);
            EXPECT_EQ(client->parseAuthAnswer(answer), step.answer);
            EXPECT_EQ(standIn.isRegistered(step.serial), step.answer == AuthAnswer::registerOk);
            if (!step.folderWritable) {
                EXPECT_TRUE(log.has(std::string("the registration of box ") + step.serial + " is refused"));
                EXPECT_TRUE(log.has("Not a directory"));
                fs::remove(folder);
                fs::rename(folder.string() + ".away", folder);
            }
        }
    }
    sim::SupportServer restarted(options);
    ASSERT_TRUE(restarted.start(0));
    for (const Step& step : steps)
        EXPECT_EQ(restarted.isRegistered(step.serial), step.answer == AuthAnswer::registerOk) << step.serial;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left beside the state file";
}

}  // namespace
