// arvex-cli's server commands against the stand-in server, as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/server/sample_catalogue.h"
#include "sim/server/support_server.h"
#include "support/run_cli.h"
#include "support/special_files.h"
#include "support/system_features.h"
#include "support/temp_dir.h"
#include "support/terminal_child.h"

namespace {

using testsupport::CliRun;
using testsupport::runCli;

// arguments that may end in "< file": that file as standard input.
CliRun runCliWithInput(const std::string& arguments) {
    // Splits at the first "< "; everything after it is taken as the input file's path. A "< "
    // earlier in the arguments would be split there too.
    const std::size_t redirect = arguments.find("< ");
    if (redirect == std::string::npos) return runCli(arguments);
    testsupport::ChildOptions options;
    options.inputFile = arguments.substr(redirect + 2);
    // For example, "register ... --country ES < file" runs "register ... --country ES " with the
    // file as standard input.
    return runCli(arguments.substr(0, redirect), options);
}

class CliServerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Started on port 0; the port it ends up on is read back for the --server option.
        ASSERT_TRUE(standIn.start(0));
        server = "--server 127.0.0.1:" + std::to_string(standIn.port());
    }

    sim::SupportServer standIn;
    std::string server;
    testsupport::TempDir tmp;
    // Built from tmp, so tmp has to stay declared before folder.
    std::filesystem::path folder{tmp.path()};
};

TEST_F(CliServerCommandsTest, LoginOutcomes) {
    // Each serial gets its own exit status: 0 accepted, 3 not registered, 4 blocked.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"00012345", 0, "box accepted"},
        {"00077777", 3, "not registered"},
        {"00066666", 4, "blocked"},
    };
    for (const auto& [serial, status, words] : cases) {
        // Each case runs both with and without --no-crypt, so both ways of talking to the server
        // give the same outcome.
        for (const char* crypt : {"", "--no-crypt"}) {
            const CliRun run =
                runCli(server + " " + crypt + " login --identity AK02," + serial + ",14-09-2010,Arvex");
            EXPECT_EQ(run.status, status) << run.output;
            EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
        }
    }
}

TEST_F(CliServerCommandsTest, LoginWithTheSimulatedBoxIdentity) {
    // The --simulate variants stand in for a box the server accepts, one it does not know, and one
    // it blocks, with the same exit statuses as a real identity.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"--simulate", 0, "box AK02, serial 00012345: box accepted"},
        {"--simulate=unregistered", 3, "not registered"},
        {"--simulate=blocked", 4, "blocked"},
    };
    for (const auto& [simulate, status, words] : cases) {
        const CliRun run = runCli(std::string(simulate) + " " + server + " login");
        EXPECT_EQ(run.status, status) << run.output;
        EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
    }
}

TEST_F(CliServerCommandsTest, ListDownloadAndRegister) {
    const std::string identity = " --identity AK02,00012345,14-09-2010,Arvex";
    CliRun run = runCli(server + " list" + identity);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("release_notes.txt"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("AK03"), std::string::npos) << run.output;

    // idOf turns a catalogue name into the id that download expects.
    const std::string id = standIn.idOf(sim::kSampleAk03Dual);
    const std::filesystem::path target = folder / "fw.hex";
    run = runCli(server + " download " + id + " -o " + target.string() + identity);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(
        std::filesystem::file_size(target),
        std::filesystem::file_size(std::filesystem::path(standIn.catalogueFolder()) / sim::kSampleAk03Dual));

    // 999 is not an id in the sample catalogue, so the server's error comes back and the exit
    // status is 1.
    run = runCli(server + " download 999 -o " + (folder / "none").string() + identity);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Error: File not found"), std::string::npos) << run.output;

    run = runCli(server +
                 " register --name Ana --mail ana@example.com --password pw --country ES "
                 "--identity AK02,00077777,14-09-2010,Arvex");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(standIn.isRegistered("00077777"));
}

TEST_F(CliServerCommandsTest, RegisterChecksItsFieldsBeforeSending) {
    const std::string identity = " --identity AK02,00077777,14-09-2010,Arvex";
    const std::pair<std::string, const char*> cases[] = {
        {"--mail ana@example.com --password pw --country ES", "--name is missing"},
        {"--name Ana --password pw --country ES", "--mail is missing"},
        {"--name Ana --mail ana@example.com --country ES < " + testsupport::nullDevice(),
         "no password was given"},
        {"--name Ana --mail ana@example.com --password pw", "--country is missing"},
        {"--name 'Ana<b>' --mail ana@example.com --password pw --country ES", "--name:"},
        {"--name Ana --mail ana@x --password pw --country ES", "--mail: 'ana@x' is not an e-mail address"},
        {"--name Ana --mail ana@example.com --password 'p\"w' --country ES", "--password:"},
        {"--name Ana --mail ana@example.com --password pw --country XX", "--country: 'XX'"},
        {"--name Ana --mail ana@example.com --password pw --country es", "--country: 'es'"},
    };
    for (const auto& [fields, named] : cases) {
        SCOPED_TRACE(fields);
        const CliRun run = runCliWithInput(server + " register " + identity + " " + fields);
        // Status 2 is a field error, found before any connection is made.
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(named), std::string::npos) << run.output;
    }
    EXPECT_EQ(standIn.requestCount(), 0u) << "nothing was sent";
}

TEST_F(CliServerCommandsTest, UnreachableServerFails) {
    // Started and then stopped, so its port is known and nothing listens on it any more.
    sim::SupportServer closed;
    ASSERT_TRUE(closed.start(0));
    const std::string dead = "--server 127.0.0.1:" + std::to_string(closed.port());
    closed.stop();
    const CliRun run = runCli(dead + " login --identity AK02,00012345,14-09-2010,Arvex");
    EXPECT_EQ(run.status, 1);
    // An unreachable server gives status 1 and the label of the step that failed.
    EXPECT_NE(run.output.find("Error (data-post)"), std::string::npos) << run.output;
    // A server given without a port is refused with status 2, like the field errors above.
    EXPECT_EQ(runCli("--server nowhere login --identity A,B,C,D").status, 2);
}

// --simulate without --server: every server command talks to a stand-in server of its own run, as update
// does, never to the built-in host; the fixture's server hears nothing.
TEST_F(CliServerCommandsTest, SimulateStartsTheStandInForEveryServerCommand) {
    const std::string password = (folder / "password").string();
    std::ofstream(password) << "pw\n";
    const std::string target = (folder / "fw.hex").string();
    const std::tuple<std::string, int, const char*> cases[] = {
        {"--simulate login", 0, "box AK02, serial 00012345: box accepted"},
        {"--simulate list", 0, "release_notes.txt"},
        {"--simulate download " + standIn.idOf(sim::kSampleAk02Current) + " -o " + target, 0, "bytes in"},
        {"--simulate=unregistered register --name Ana --mail ana@example.com --country ES --password-file " +
             password,
         0, "product registered (REGISTER_OK)"},
    };
    for (const auto& [arguments, status, words] : cases) {
        SCOPED_TRACE(arguments);
        // "--wait 1" is given to every run.
        const CliRun run = runCli("--wait 1 " + arguments);
        EXPECT_EQ(run.status, status) << run.output;
        EXPECT_NE(run.output.find("Stand-in support server on 127.0.0.1:"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
    }
    EXPECT_EQ(std::filesystem::file_size(target),
              std::filesystem::file_size(std::filesystem::path(standIn.catalogueFolder()) /
                                         sim::kSampleAk02Current));
    EXPECT_EQ(standIn.requestCount(), 0u);
}

// With --sim-state the stand-in keeps its registrations beside the box's memory: the box that the server did
// not know is accepted in the next run, as "register it first" promises.
TEST_F(CliServerCommandsTest, ARegistrationIsKeptForTheNextSimulatedRun) {
    const std::string password = (folder / "password").string();
    std::ofstream(password) << "pw\n";
    // The same state file in every run carries the registry from one run to the next.
    const std::string simulate = "--simulate=unregistered --sim-state " + (folder / "box.mem").string() + " ";
    // Status 3: the box is not registered yet.
    EXPECT_EQ(runCli(simulate + "login").status, 3);
    const CliRun registered = runCli(
        simulate + "register --name Ana --mail ana@example.com --country ES --password-file " + password);
    EXPECT_EQ(registered.status, 0) << registered.output;
    const CliRun login = runCli(simulate + "login");
    EXPECT_EQ(login.status, 0) << login.output;
    EXPECT_NE(login.output.find("serial 00077777: box accepted"), std::string::npos) << login.output;
    // A run without the state starts from the stand-in's own registry again.
    EXPECT_EQ(runCli("--simulate=unregistered login").status, 3);
}

// The password comes from --password-file, from standard input (a pipe: its first line, no prompt) or from
// --password with a warning; whatever its source, the server receives it and the form's rule applies.
TEST_F(CliServerCommandsTest, RegisterTakesThePasswordFromAFileOrStandardInput) {
    const std::string good = (folder / "good").string(), empty = (folder / "empty").string(),
                      crlf = (folder / "crlf").string(), bad = (folder / "bad").string();
    // Only the first line is used: the second line in the file must not reach the server.
    std::ofstream(good) << "from-the-file\nsecond line\n";
    std::ofstream(empty) << "\n";
    // The CR before the line break is removed too, so the server receives "with-crlf".
    std::ofstream(crlf) << "with-crlf\r\n";
    std::ofstream(bad) << "p\"w\n";
    struct Case {
        std::string source;
        int status;
        const char* words;
        // For the cases with nothing to send, the server's request count has to stay the same.
        const char* sent;  // the password the server receives; null: nothing is sent
    };
    const Case cases[] = {
        {"--password-file " + good, 0, "REGISTER_OK", "from-the-file"},
        {"--password-file " + crlf, 0, "REGISTER_OK", "with-crlf"},
        {"< " + good, 0, "REGISTER_OK", "from-the-file"},
        {"--password-file " + testsupport::nullDevice(), 2, "not a regular file or a pipe", nullptr},
        {"--password typed < " + testsupport::nullDevice(), 0, "shows the password to every user", "typed"},
        {"< " + testsupport::nullDevice(), 2, "no password was given", nullptr},
        {"--password-file " + empty, 2, "the file holds no password", nullptr},
        {"--password-file " + (folder / "none").string(), 2, "No such file or directory", nullptr},
        {"--password-file " + folder.string(), 2, "not a regular file", nullptr},
        {"--password-file " + bad, 2, "--password-file", nullptr},
        {"--password-file " + good + " --password typed", 2, "exclude each other", nullptr},
    };
    int mail = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Read before each run, so a case that sends nothing can be told from one that does.
        const std::size_t before = standIn.requestCount();
        // A new mail each time: the stand-in refuses an address it knows.
        const CliRun run = runCliWithInput(
            server + " --no-crypt register --name Ana --mail ana" + std::to_string(++mail) +
            "@example.com --country ES --identity AK02,00077777,14-09-2010,Arvex " + c.source);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.words), std::string::npos) << run.output;
        if (c.sent == nullptr) {
            EXPECT_EQ(standIn.requestCount(), before) << "nothing was sent";
            continue;
        }
        // The password shows up in the last document the server received, inside rpw="...".
        EXPECT_NE(standIn.lastDocument().find(std::string("rpw=\"") + c.sent + "\""), std::string::npos)
            << standIn.lastDocument();
    }
    // A pipe, as `--password-file <(pass show box)` gives one.
    SKIP_WITHOUT(standardInputPath);
    testsupport::ChildOptions piping;
    piping.input = "through-a-pipe\n";
    // /dev/stdin is a pipe here; it is accepted where the null device, which is not a pipe, was
    // refused.
    const CliRun piped = runCli(server +
                                    " --no-crypt register --name Ana --mail piped@example.com --country ES "
                                    "--identity AK02,00077777,14-09-2010,Arvex --password-file /dev/stdin",
                                piping);
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_NE(standIn.lastDocument().find("rpw=\"through-a-pipe\""), std::string::npos)
        << standIn.lastDocument();
}

// On a terminal the password is asked for with the echo off: what is typed reaches the server, not the
// screen, and the terminal echoes again afterwards.
TEST_F(CliServerCommandsTest, RegisterAsksForThePasswordWithoutEcho) {
    SKIP_WITHOUT(pseudoTerminals);
    std::vector<std::string> arguments =
        testsupport::splitArguments(server +
                                    " --no-crypt register --name Ana --mail ana@example.com --country ES "
                                    "--identity AK02,00077777,14-09-2010,Arvex");
    // Runs on a pseudo-terminal, so the program sees a terminal and asks for the password instead
    // of reading a pipe.
    testsupport::TerminalChild child(ARVEX_CLI, arguments);
    ASSERT_TRUE(child.started());
    // Everything the terminal shows, until the program has closed it; a minute of silence is a hung child.
    ASSERT_TRUE(child.waitForShown("Password for the support site: ")) << child.shown();
    ASSERT_TRUE(child.type("typed-on-the-terminal\n"));
    // An empty string waits until the program has closed the terminal, so shown holds everything
    // it displayed.
    EXPECT_TRUE(child.waitForShown("")) << child.shown();
    const std::string& shown = child.shown();
    EXPECT_EQ(child.wait(), 0) << shown;
    EXPECT_NE(shown.find("product registered (REGISTER_OK)"), std::string::npos) << shown;
    // The typed password reached the server but never appeared on the terminal, so echo was off
    // while it was typed.
    EXPECT_EQ(shown.find("typed-on-the-terminal"), std::string::npos) << shown;
    EXPECT_NE(standIn.lastDocument().find("rpw=\"typed-on-the-terminal\""), std::string::npos);
}

// `list` names its columns, gives sizes in KiB and says what the price column is.
TEST_F(CliServerCommandsTest, ListNamesItsColumns) {
    const CliRun run = runCli(server + " list --folder " + standIn.idOf("AK02") +
                              " --identity AK02,00012345,14-09-2010,Arvex");
    EXPECT_EQ(run.status, 0) << run.output;
    // "SIZE (KiB)" is ten characters wide, the same width as the %10.1f field below.
    const std::string header = "    ID  KIND    NAME                             SIZE (KiB)  SERVER PRICE\n";
    EXPECT_NE(run.output.find(header), std::string::npos) << run.output;
    const auto bytes = std::filesystem::file_size(std::filesystem::path(standIn.catalogueFolder()) /
                                                  sim::kSampleAk02Current);
    char kib[32];
    // The size in KiB with one decimal, right-aligned in ten characters and followed by the two
    // spaces between columns. For example, 2048 bytes gives "       2.0  ".
    std::snprintf(kib, sizeof kib, "%10.1f  ", static_cast<double>(bytes) / 1024.0);
    // The name is padded with spaces to the width of the NAME column, so the size follows at a
    // fixed position.
    EXPECT_NE(run.output.find(std::string("ak02_fw_1.3.hex                  ") + kib), std::string::npos)
        << run.output;
    // The help for list explains what SERVER PRICE holds.
    EXPECT_NE(runCli("list --help").output.find("SERVER PRICE is the price text"), std::string::npos);
}

}  // namespace
