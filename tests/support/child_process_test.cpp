// The child-process helper the CLI tests start programs with, on a small program of its own (test_child.cpp).
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "support/temp_dir.h"

namespace {

using testsupport::ChildOptions;
using testsupport::runChild;
using testsupport::Stop;
using testsupport::WatchedChild;

const std::string kChild = ARVEX_TEST_CHILD;

// Expected texts from the C runtime's rules for splitting a command line (and CommandLineToArgvW's):
// quotes group, \" is a quote, 2n backslashes before a quote are n and the quote groups, 2n+1 are n and a
// literal quote; backslashes anywhere else are themselves.
TEST(WindowsCommandLine, QuotesAsTheCRuntimeSplits) {
    const struct {
        std::string argument;
        std::string quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
        {R"(C:\folder\file)", R"(C:\folder\file)"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(a\\b c)", R"("a\\b c")"},
        {R"(end\\)", R"(end\\)"},
        {R"(end \\)", R"("end \\\\")"},
        {"line\nbreak", "\"line\nbreak\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::windowsQuotedArgument(c.argument), c.quoted) << c.argument;
    EXPECT_EQ(testsupport::windowsCommandLine(R"(C:\tools\arvex-cli.exe)", {"a b", "c"}),
              R"("C:\tools\arvex-cli.exe" "a b" c)");
}

TEST(SplitArguments, SplitsAtSpacesAndKeepsSingleQuotedTextTogether) {
    const struct {
        std::string line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", {}},
        {"--simulate identify", {"--simulate", "identify"}},
        {"  two   spaces ", {"two", "spaces"}},
        {"--name 'Ana Lopez' --mail a@b", {"--name", "Ana Lopez", "--mail", "a@b"}},
        {"''", {""}},
        {"a'b c'd", {"ab cd"}},
        {"\"not\" $HOME | 2>&1", {"\"not\"", "$HOME", "|", "2>&1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(testsupport::splitArguments(c.line), c.arguments) << c.line;
}

// Every argument arrives as it was given: no shell, no quoting lost on the way (on Windows through the
// command line's quoting and the child's C runtime).
TEST(ChildProcess, ArgumentsArriveOneByOne) {
    const std::vector<std::string> arguments = {
        "plain",       "",         "two words", "say \"hi\"", R"(C:\Program Files\)",
        R"(a\"b)",     R"(a\\"b)", R"(end\\)",  "$HOME",      "%PATH%",
        "*",           "a;b|c&d",  "'single'",  "tab\there",  "<in >out 2>&1",
        "line\nbreak", "caf\xe9",  // a Windows-1252 byte: argv on Windows is in the ANSI code page
    };
    std::vector<std::string> given = {"args"};
    given.insert(given.end(), arguments.begin(), arguments.end());
    const auto run = runChild(kChild, given);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string expected;
    for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(run.output, expected);
}

TEST(ChildProcess, StandardInputFromATextOrAFile) {
    ChildOptions fromText;
    fromText.input = std::string(200000, 'x') + "\nthe end\n";  // more than a pipe holds at once
    const auto text = runChild(kChild, {"echo"}, fromText);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.output, fromText.input);

    testsupport::TempDir folder;
    std::ofstream(folder.file("input"), std::ios::binary) << "from a file\n";
    ChildOptions fromFile;
    fromFile.inputFile = folder.file("input");
    EXPECT_EQ(runChild(kChild, {"echo"}, fromFile).output, "from a file\n");
    fromFile.inputFile = folder.file("no-such-input");
    EXPECT_EQ(runChild(kChild, {"echo"}, fromFile).status, -1) << "a missing input file starts nothing";
    EXPECT_EQ(runChild(kChild, {"echo"}).output, "") << "no input: an empty one";
}

TEST(ChildProcess, ExitCodeAndErrorsTogetherOrApart) {
    for (const int code : {0, 1, 3, 130, 255})
        EXPECT_EQ(runChild(kChild, {"exit", std::to_string(code)}).status, code);

    const auto together = runChild(kChild, {"errors", "err"});
    EXPECT_EQ(together.output, "errout");
    EXPECT_EQ(together.errors, "");
    ChildOptions apart;
    apart.errorsApart = true;
    const auto separate = runChild(kChild, {"errors", "err"}, apart);
    EXPECT_EQ(separate.output, "out");
    EXPECT_EQ(separate.errors, "err");
}

TEST(ChildProcess, EnvironmentAndFolderAreTheChildsOnly) {
    testsupport::TempDir folder;
    ChildOptions options;
    options.environment = {{"ARVEX_CHILD_TEST", "given value"}};
    options.folder = folder.path();
    EXPECT_EQ(runChild(kChild, {"env", "ARVEX_CHILD_TEST"}, options).output, "given value\n");
    EXPECT_EQ(runChild(kChild, {"env", "ARVEX_CHILD_TEST"}).output, "(unset)\n") << "not set in this process";
    const auto there = runChild(kChild, {"folder"}, options);
    EXPECT_TRUE(std::filesystem::equivalent(there.output.substr(0, there.output.size() - 1), folder.path()))
        << there.output;
}

// Children started side by side from several threads each get their own input and output.
TEST(ChildProcess, ChildrenSideBySideKeepTheirOwnStreams) {
    std::vector<std::future<testsupport::ChildRun>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [i] {
            ChildOptions options;
            options.input = "child " + std::to_string(i) + "\n";
            return runChild(kChild, {"echo"}, options);
        }));
    for (int i = 0; i < 6; ++i) {
        const auto run = runs[static_cast<std::size_t>(i)].get();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "child " + std::to_string(i) + "\n");
    }
}

TEST(ChildProcess, AMissingProgramIsNoExitCode) {
    testsupport::TempDir folder;
    const auto run = runChild(folder.file("no-such-program"), {});
    EXPECT_NE(run.status, 0);
    WatchedChild watched(folder.file("no-such-program"), {});
    EXPECT_FALSE(watched.waitForOutput("anything"));
}

TEST(WatchedChild, WaitsForWhatTheChildSaysAndItsEnd) {
    WatchedChild child(kChild, {"args", "first", "second"});
    ASSERT_TRUE(child.started());
    EXPECT_GT(child.id(), 0);
    ASSERT_TRUE(child.waitForOutput("[first]")) << child.said();
    EXPECT_FALSE(child.waitForOutput("never said")) << "the child's end ends the wait";
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.said(), "[first]\n[second]\n");
}

// The user's Ctrl+C (and on POSIX the system's SIGTERM) reaches the child's interrupt handler, which ends it
// with 130 as arvex-cli does.
TEST(WatchedChild, IsInterruptedAsAUserWould) {
    for (const Stop how : {Stop::interrupt, Stop::terminate}) {
        SCOPED_TRACE(how == Stop::interrupt ? "interrupt" : "terminate");
        WatchedChild child(kChild, {"wait-for-interrupt"});
        ASSERT_TRUE(child.waitForOutput("waiting\n")) << child.said();
        EXPECT_EQ(child.stopAndWait(how), 130);
    }
}

}  // namespace
