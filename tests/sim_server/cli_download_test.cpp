// arvex-cli download as a user meets it: names chosen by the server become plain file names, an existing
// file is kept unless --force, -o writes into what is there, and an interrupted run leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/server/support_server.h"
#include "support/run_cli.h"
#include "support/system_features.h"
#include "support/temp_dir.h"

namespace {

using testsupport::CliRun;
using testsupport::runCli;
using testsupport::Stop;

// Starts with a space so that it can be appended straight after the other arguments. Every server
// command is given this box identity.
const std::string kIdentity = " --identity AK02,00012345,14-09-2010,Arvex";

// Sorted, so that a result can be compared with a literal list no matter what order the directory
// is listed in.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A catalogue of files with awkward names, served by the stand-in. The names with control characters are
// served through the catalogue's ".names" file: no Windows file name holds a line break or an ESC.
class CliDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(catalogue);
        // Writes each file of the table below into the catalogue under its name on disk.
        for (const auto& [name, bytes] : files) std::ofstream(catalogue / name, std::ios::binary) << bytes;
        // Each line gives a name on disk, a tab, and the name to serve with percent escapes: %0A
        // stands for the line break and %1B for the ESC, as the table's comments show.
        std::ofstream(catalogue / ".names", std::ios::binary) << "line-break.txt\tline%0Abreak.txt\n"
                                                              << "red.txt\t%1B[31mred.txt\n";
        sim::SupportServerOptions options;
        options.catalogueFolder = catalogue.string();
        standIn = std::make_unique<sim::SupportServer>(options);
        // Started on port 0; the port it ends up on is read back with port() and put into every
        // command line.
        ASSERT_TRUE(standIn->start(0));
        server = "--server 127.0.0.1:" + std::to_string(standIn->port());
    }

    // arvex-cli run inside the download folder.
    CliRun runHere(const std::string& arguments, testsupport::ChildOptions options = {}) const {
        options.folder = downloads.string();
        return runCli(arguments, options);
    }

    testsupport::TempDir tmp;
    std::filesystem::path catalogue = std::filesystem::path(tmp.path()) / "catalogue";
    // Members are set up in the order they are declared, so tmp has to stay declared before
    // catalogue and downloads, which are built from its path.
    std::filesystem::path downloads = [this] {
        std::filesystem::create_directories(std::filesystem::path(tmp.path()) / "downloads");
        return std::filesystem::path(tmp.path()) / "downloads";
    }();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"line-break.txt", "newline"},  // served as "line\nbreak.txt"
        {"red.txt", "escape"},          // served as "\x1b[31mred.txt"
        {std::string(246, 'n') + ".bin", "long"},
        {"notes.txt", "notes"},
        {"big.bin", std::string(std::size_t{1} << 20, 'b')},
    };
    std::unique_ptr<sim::SupportServer> standIn;
    std::string server;
};

TEST_F(CliDownloadTest, ServerNamesBecomePlainFileNames) {
    struct Case {
        std::string onDisk;  // in the catalogue folder
        std::string served;
        std::string saved;
    };
    const Case cases[] = {
        {"line-break.txt", "line\nbreak.txt", "line_break.txt"},
        {"red.txt", "\x1b[31mred.txt", "_[31mred.txt"},
        {std::string(246, 'n') + ".bin", std::string(246, 'n') + ".bin", std::string(196, 'n') + ".bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        const std::string id = standIn->idOf(c.onDisk);
        ASSERT_FALSE(id.empty()) << "the stand-in serves " << c.onDisk;
        // Checks the awkward name on the server side first, so that a plain saved name shows that
        // the name was cleaned and not that it was never awkward.
        ASSERT_EQ(standIn->catalogue().find(id)->name, c.served);
        const CliRun run = runHere(server + " download " + id + kIdentity);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(testsupport::readBytes((downloads / c.saved).string()),
                  testsupport::readBytes((catalogue / c.onDisk).string()));
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no control character reaches the terminal";
    }
    EXPECT_EQ(namesIn(downloads).size(), 3u) << "nothing else was written";
}

TEST_F(CliDownloadTest, ExistingFilesAreKeptUnlessForced) {
    const std::string id = standIn->idOf("notes.txt");
    std::ofstream(downloads / "notes.txt") << "mine";
    CliRun run = runHere(server + " download " + id + kIdentity);
    EXPECT_EQ(run.status, 0) << run.output;
    // Without --force the existing file keeps its bytes, and the download goes to the first free
    // name, "notes (1).txt", which the output names.
    EXPECT_NE(run.output.find("notes (1).txt"), std::string::npos) << run.output;
    EXPECT_EQ(testsupport::readBytes((downloads / "notes.txt").string()), "mine");
    EXPECT_EQ(testsupport::readBytes((downloads / "notes (1).txt").string()), "notes");

    run = runHere(server + " download " + id + " --force" + kIdentity);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(testsupport::readBytes((downloads / "notes.txt").string()), "notes");
    // --force overwrites notes.txt in place. No "notes (2).txt" appears, and the earlier copy
    // stays.
    EXPECT_EQ(namesIn(downloads), (std::vector<std::string>{"notes (1).txt", "notes.txt"}));
}

TEST_F(CliDownloadTest, DashIsStandardOutput) {
    testsupport::ChildOptions errorsApart;
    errorsApart.errorsApart = true;
    // With errors kept apart, run.output holds only the downloaded bytes: -o - writes the file to
    // standard output and nothing into the folder.
    const CliRun run =
        runHere(server + " download " + standIn->idOf("notes.txt") + " -o -" + kIdentity, errorsApart);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "notes");
    EXPECT_TRUE(namesIn(downloads).empty());
}

TEST_F(CliDownloadTest, SymbolicLinkTargetIsRefusedUnlessForced) {
    SKIP_WITHOUT(symbolicLinks);
    std::ofstream(downloads / "pointee") << "pointed at";
    std::filesystem::create_symlink(downloads / "pointee", downloads / "link");
    const std::string id = standIn->idOf("notes.txt");
    CliRun run = runHere(server + " download " + id + " -o link" + kIdentity);
    // Refused with status 1, and the link is still a link afterwards.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("symbolic link"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_symlink(downloads / "link"));

    run = runHere(server + " download " + id + " -o link --force" + kIdentity);
    EXPECT_EQ(run.status, 0) << run.output;
    // With --force the link itself is replaced by a regular file, while the file it pointed to
    // keeps its bytes.
    EXPECT_FALSE(std::filesystem::is_symlink(downloads / "link"));
    EXPECT_EQ(testsupport::readBytes((downloads / "pointee").string()), "pointed at");
}

// Interrupted while the file trickles in: the partial file goes, the existing target stays as it was, and the
// run folder in the temporary folder goes too.
TEST_F(CliDownloadTest, InterruptedDownloadLeavesNothingBehind) {
    sim::ServerFaults trickle;
    trickle.trickleMs = 20;
    trickle.trickleBytes = 256;
    const std::filesystem::path runs = std::filesystem::path(tmp.path()) / "runs";
    std::filesystem::create_directories(runs);
    for (const Stop how : {Stop::interrupt, Stop::terminate}) {
        SCOPED_TRACE(nameOf(how));
        // Set again on every pass of the loop, before the user's file is rewritten, so both ways
        // of stopping meet the same slow transfer.
        standIn->setFaults(trickle);
        std::ofstream(downloads / "big.bin") << "the user's own file";
        testsupport::ChildOptions errorsOnly;  // what it says on stderr, its stdout thrown away
        errorsOnly.errorsApart = true;
        // Points the child's temporary folder at runs, so the run folder it creates there can be
        // seen and checked after it stops.
        errorsOnly.environment = testsupport::temporaryFolderAt(runs.string());
        testsupport::WatchedChild child(
            ARVEX_CLI,
            {"--server", "127.0.0.1:" + std::to_string(standIn->port()), "download", standIn->idOf("big.bin"),
             "-o", (downloads / "big.bin").string(), "--max-time", "120", "--identity",
             "AK02,00012345,14-09-2010,Arvex"},
            errorsOnly);
        ASSERT_TRUE(child.started());
        // Waiting for "Receiving" makes sure the stop comes in the middle of the transfer and not
        // before it begins.
        ASSERT_TRUE(child.waitForOutput("Receiving")) << "the child never said it was downloading";
        // The exit status is 130 for both the interrupt and the terminate request.
        EXPECT_EQ(child.stopAndWait(how), 130);
        EXPECT_EQ(namesIn(downloads), std::vector<std::string>{"big.bin"}) << "no partial file";
        EXPECT_EQ(namesIn(runs), std::vector<std::string>{}) << "no run folder";
        EXPECT_EQ(testsupport::readBytes((downloads / "big.bin").string()), "the user's own file");
    }
}

// A run killed outright leaves its run folder; the next run removes it when its process is gone.
TEST(CliRunFolders, FoldersOfGoneRunsAreRemovedByTheNextRun) {
    testsupport::TempDir tmp;
    // The id of a process that has ended: a run of arvex-cli --version.
    testsupport::WatchedCli ended({"--version"});
    ASSERT_TRUE(ended.started());
    ASSERT_EQ(ended.wait(), 0);
    const long gone = ended.id();
    // Named after the gone process, so the next run removes it.
    const std::filesystem::path stale =
        std::filesystem::path(tmp.path()) / ("arvex-cli-" + std::to_string(gone) + "-aaaaaa");
    // Named after the test's own live process, so it has to survive.
    const std::filesystem::path live =
        std::filesystem::path(tmp.path()) /
        ("arvex-cli-" + std::to_string(testsupport::currentProcessId()) + "-bbbbbb");
    // Has no process id in its name, so the run leaves it alone.
    const std::filesystem::path other = std::filesystem::path(tmp.path()) / "arvex-cli-notapid";
    for (const auto& folder : {stale, live, other}) {
        std::filesystem::create_directories(folder / "images");
        std::ofstream(folder / "images" / "temp1.bin") << std::string(4096, 'i');
    }
    testsupport::ChildOptions inTmp;
    inTmp.environment = testsupport::temporaryFolderAt(tmp.path());
    // Any command clears the folders; --version does nothing else.
    const CliRun run = runCli("--version", inTmp);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(stale)) << "the folder of a gone run stays";
    EXPECT_TRUE(std::filesystem::exists(live)) << "the folder of a live run was removed";
    EXPECT_TRUE(std::filesystem::exists(other));
}

// A server that answers a byte at a time, each well within the time-out between reads, is cut off by the
// deadline of the exchange.
TEST_F(CliDownloadTest, TrickleEndsAtMaxTime) {
    sim::ServerFaults trickle;
    trickle.trickleMs = 100;
    // One byte every 100 ms keeps each read within the time-out, so only the 1-second limit on the
    // whole exchange can end the run.
    trickle.trickleBytes = 1;
    standIn->setFaults(trickle);
    for (const char* command : {" list", " download 1 -o out.bin"}) {
        SCOPED_TRACE(command);
        const CliRun run = runHere(server + command + " --max-time 1" + kIdentity);
        EXPECT_EQ(run.status, 1) << run.output;
        // --max-time 1 appears in the message as 1000 ms.
        EXPECT_NE(run.output.find("did not arrive within 1000 ms"), std::string::npos) << run.output;
        // A download cut off this way leaves no file behind, just as list writes none.
        EXPECT_TRUE(namesIn(downloads).empty());
    }
}

TEST_F(CliDownloadTest, ServerFaultHasItsOwnSentence) {
    sim::ServerFaults fault;
    // The part before "::" is reported as the fault code, EC12.
    fault.errorText = "EC12::Server busy";
    standIn->setFaults(fault);
    const CliRun run = runCli(server + " login" + kIdentity);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("reported the server fault EC12: 'EC12::Server busy'"), std::string::npos)
        << run.output;
    // A fault that the server reports must not be described as a missing answer.
    EXPECT_EQ(run.output.find("no answer from"), std::string::npos) << run.output;
}

}  // namespace
