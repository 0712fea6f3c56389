// arvex-cli's conventions for every command: --help and --version answer and are never an argument, a bad
// argument exits 2 naming it, and --json output is one parsable object per line ending with the result.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "sim/box/hex_writer.h"
#include "support/run_cli.h"
#include "support/system_features.h"
#include "support/temp_dir.h"

namespace {

using testsupport::runCli;

// Every line of stdout (stderr dropped) parsed by python3's json module; the last one's "exit".
int lastExitOfJsonLines(const std::string& arguments, std::string& output) {
    const testsupport::CliRun run = testsupport::runCliStdout(arguments);
    const testsupport::CliRun checked = testsupport::runPython(
        "import json,sys\n"
        "lines=sys.stdin.read().splitlines()\n"
        "objs=[json.loads(l) for l in lines]\n"
        "assert objs[-1]['event']=='result'\n"
        "print(objs[-1]['exit'])",
        run.output);
    output = checked.output;
    return checked.status == 0 ? std::stoi(checked.output) : -1;
}

// The last line of a text (as tail -n 1 gives it).
std::string lastLine(const std::string& text) {
    const std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos || end == 0 ? 0 : start + 1);
}

// The lines of a text that hold the words (as grep gives them).
std::string linesWith(const std::string& text, const std::string& words) {
    std::istringstream lines(text);
    std::string found;
    for (std::string line; std::getline(lines, line);)
        if (line.find(words) != std::string::npos) found += line + "\n";
    return found;
}

struct Case {
    const char* command;
    const char* badArgument;   // the word a usage error must name
    const char* simulatedRun;  // a run against the simulated box, with its exit code
    int simulatedExit;
};

const Case kCases[] = {
    {"devices", "extra", "devices", 0},
    {"info", "--bogus", "info", 0},
    {"identify", "--bogus", "identify --dual", 0},
    {"flash", "--bogus", "--wait 1 flash /nonexistent.hex", 1},
    {"read", "--bogus", "read", 2},
    {"erase-user-data", "--bogus", "erase-user-data", 0},
    {"reset", "--bogus", "reset", 0},
    {"login", "--bogus", "login --identity A,B", 2},
    {"list", "--bogus", "--server 127.0.0.1:1 list --identity AK02,1,2,3", 1},
    {"download", "--bogus", "download", 2},
    {"register", "--bogus", "register --name x", 2},
    {"update", "--bogus", "update 1 2", 2},
};

TEST(CliConventions, EveryCommandAnswersHelpVersionBadArgumentsAndJson) {
    for (const Case& c : kCases) {
        const std::string command = c.command;
        for (const std::string& help : {command + " --help", "help " + command, command + " x --help"}) {
            const auto run = runCli(help);
            EXPECT_EQ(run.status, 0) << help << "\n" << run.output;
            EXPECT_EQ(run.output.rfind("Usage: arvex-cli [OPTION]... " + command, 0), 0u) << run.output;
        }
        const auto version = runCli(command + " --version");
        EXPECT_EQ(version.status, 0) << version.output;
        EXPECT_EQ(version.output.rfind("arvex-cli 1.", 0), 0u) << version.output;

        const auto bad = runCli("--simulate " + command + " " + c.badArgument);
        EXPECT_EQ(bad.status, 2) << command << "\n" << bad.output;
        EXPECT_NE(bad.output.find(c.badArgument), std::string::npos) << bad.output;
    }
    SKIP_WITHOUT(python3);
    for (const Case& c : kCases) {
        std::string output;
        EXPECT_EQ(lastExitOfJsonLines("--json --simulate " + std::string(c.simulatedRun), output),
                  c.simulatedExit)
            << c.simulatedRun << "\n"
            << output;
    }
}

TEST(CliConventions, ProgramLevelAnswersAndExitCodes) {
    const std::pair<const char*, int> cases[] = {
        {"--help", 0},
        {"help", 0},
        {"--version", 0},
        {"", 2},
        {"--bogus", 2},
        {"nocommand", 2},
        {"-q -v devices", 2},
        {"--wait", 2},
        {"--simulate=unplugged --wait 1 info", 5},
        {"--simulate=unplugged --wait 1 update", 5},
        {"--simulate --device 00012345 info", 0},
        {"--simulate --device sim:box0 identify", 0},
        {"--simulate --device 99999999 info", 2},
    };
    for (const auto& [arguments, status] : cases) {
        const auto run = runCli(arguments);
        EXPECT_EQ(run.status, status) << arguments << "\n" << run.output;
    }
    const auto version = runCli("--version");
    EXPECT_EQ(version.output.rfind("arvex-cli " ARVEX_VERSION "\n", 0), 0u) << version.output;
    EXPECT_NE(runCli("--bogus").output.find("--bogus"), std::string::npos);
}

// Each message of a mistake names its cause and the next step: a --device that matches nothing is a usage
// error that lists the boxes present (or says there is none), an image that is not there says so once.
TEST(CliConventions, MistakesNameTheCauseAndTheNextStep) {
    struct Case {
        const char* arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"--simulate --device /dev/nosuch identify", 2,
         "arvex-cli: --device /dev/nosuch: no box with this path or serial; the boxes present:\n"
         "  sim:box0  serial 00012345\n"},
        {"--simulate=good,good --device 99999999 info", 2,
         "the boxes present:\n  sim:box0  serial 00012345\n  sim:box1  serial "},
        {"--simulate=unplugged flash nosuch.hex", 1,
         "arvex-cli: cannot open nosuch.hex: there is no such file (check its name and folder)\n"},
        {"--simulate=unplugged --device /dev/nosuch identify", 2,
         "no box is plugged in (plug one in, or leave --device out to wait for one)"},
        {"--simulate flash /", 1,
         "cannot open /: it is not a regular file but a folder (name an Intel HEX file in it)"},
    };
    for (const Case& c : cases) {
        const auto run = runCli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_EQ(run.output.find("cannot open it"), std::string::npos) << run.output;
    }
    const std::string json =
        lastLine(testsupport::runCliStdout("--json --simulate --device /dev/nosuch identify").output);
    EXPECT_EQ(json.rfind(R"({"event":"result","command":"identify","outcome":"usage","exit":2,)"
                         R"("cause":"--device /dev/nosuch: no box with this path or serial"})",
                         0),
              0u)
        << json;
}

// Flashing reports progress at a bounded rate (every whole 10 % and at most a few a second), not per packet.
TEST(CliConventions, JsonProgressIsBounded) {
    const std::string hex = ::testing::TempDir() + "cli_conventions.hex";
    {
        std::FILE* file = std::fopen(hex.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(48 * 400, 0x5A)}}).c_str(), file);
        std::fclose(file);
    }
    const std::string progress =
        linesWith(testsupport::runCliStdout("--json --simulate flash " + hex).output, "progress");
    std::istringstream lines(progress);
    int count = 0;
    for (std::string line; std::getline(lines, line);) ++count;
    EXPECT_GE(count, 1) << progress;
    EXPECT_LE(count, 40) << progress;
    EXPECT_NE(progress.find("\"percent\":100"), std::string::npos) << progress;
}

// The settings file names the support server: the commands that talk to it read the file, the commands
// for the box alone never do, so a broken file does not stop them. A control character of the file reaches
// the terminal escaped.
TEST(CliConventions, OnlyServerCommandsReadTheSettingsFile) {
    testsupport::TempDir home;
    std::filesystem::create_directories(home.file("arvex"));
    const std::string settings = home.file("arvex/updater.conf");
    std::ofstream(settings) << "port = \x1b[31m80\n";
    testsupport::ChildOptions withBadFile, withoutFile;
    withBadFile.environment = {{"XDG_CONFIG_HOME", home.path()}};
    withoutFile.environment = {{"XDG_CONFIG_HOME", home.file("none")}};
    // Every box command, with and without the broken file, side by side (those that wait for a box wait 1 s).
    const std::vector<std::string> boxCommands = {"devices",
                                                  "--wait 1 info",
                                                  "--wait 1 identify",
                                                  "--wait 1 flash /nonexistent.hex",
                                                  "--wait 1 read -o " + home.file("out.bin"),
                                                  "--wait 1 reset",
                                                  "--wait 1 erase-user-data"};
    std::vector<std::future<std::pair<testsupport::CliRun, testsupport::CliRun>>> runs;
    for (const std::string& boxCommand : boxCommands)
        runs.push_back(std::async(std::launch::async, [&, boxCommand] {
            return std::make_pair(runCli("-q " + boxCommand, withBadFile),
                                  runCli("-q " + boxCommand, withoutFile));
        }));
    for (std::size_t i = 0; i < boxCommands.size(); ++i) {
        SCOPED_TRACE(boxCommands[i]);
        const auto [bad, none] = runs[i].get();
        EXPECT_NE(bad.status, 2) << bad.output;
        EXPECT_EQ(bad.status, none.status);
        EXPECT_EQ(bad.output, none.output);
    }
    const auto list = runCli("-q list --identity AK02,1,2,3", withBadFile);
    EXPECT_EQ(list.status, 2);
    EXPECT_EQ(
        list.output,
        "arvex-cli: " + settings +
            " line 1: port wants a number from 1 to 65535, not '\\x1B[31m80'\nTry 'arvex-cli --help'.\n");
}

// The last line of a --json run: the result, with the failure's cause when the outcome is not "done".
TEST(CliConventions, JsonResultCarriesTheCauseOfAFailure) {
    const std::pair<const char*, const char*> cases[] = {
        {"--simulate info", R"({"event":"result","command":"info","outcome":"done","exit":0})"},
        {"--simulate=unplugged --wait 1 info",
         R"({"event":"result","command":"info","outcome":"no-box","exit":5,)"
         R"("cause":"no Arvex box found (USB Vid_2E4B&Pid_0001) within 1 s"})"},
        {"--simulate info --target 7",
         R"({"event":"result","command":"info","outcome":"usage","exit":2,"cause":"--target takes 0 or 1"})"},
        {"--simulate=nosuchbox devices",
         R"({"event":"result","command":"devices","outcome":"usage","exit":2,"cause":"unknown simulation preset)"},
        {"--bogus",
         R"({"event":"result","command":"","outcome":"usage","exit":2,"cause":"unknown option '--bogus'"})"},
    };
    for (const auto& [arguments, result] : cases) {
        const std::string last =
            lastLine(testsupport::runCliStdout("--json " + std::string(arguments)).output);
        EXPECT_EQ(last.rfind(result, 0), 0u) << arguments << "\n" << last;
        EXPECT_EQ(last.back(), '\n') << arguments;
    }
}

// flash --all --json and update --all --json: every box's events, each with its "box", then the run's
// result; a failing box's result carries its cause, and so does the run's.
TEST(CliConventions, JsonFleetWritesEachBoxsEvents) {
    testsupport::TempDir dir;
    const std::string good = dir.file("good.hex"), elsewhere = dir.file("elsewhere.hex");
    std::ofstream(good) << sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(48 * 40, 0x5A)}});
    std::ofstream(elsewhere) << sim::toIntelHex({{0x00001000, std::vector<std::uint8_t>(64, 0x5A)}});
    // One line per event kind and box, in order of first appearance; the result's outcome, cause or none.
    SKIP_WITHOUT(python3);
    const auto summarise = [](const std::string& arguments) {
        return testsupport::runPython(
            "import json,sys\n"
            "seen=[]\n"
            "for line in sys.stdin.read().splitlines():\n"
            "  o=json.loads(line)\n"
            "  k=o['event']+' '+o.get('box','-')\n"
            "  if o['event']=='result': k+=' '+o['outcome']+(' cause' if o.get('cause') else '')\n"
            "  if k not in seen: seen.append(k)\n"
            "print('|'.join(seen))",
            testsupport::runCliStdout(arguments).output);
    };
    const auto done = summarise("--json --simulate=good,good flash " + good + " --all");
    for (const char* box : {"sim:box0", "sim:box1"})
        for (const std::string kind : {"found ", "progress ", "summary "})
            EXPECT_NE(done.output.find(kind + box + "|"), std::string::npos) << kind << box << "\n"
                                                                             << done.output;
    EXPECT_NE(done.output.find("result sim:box0 done|"), std::string::npos) << done.output;
    EXPECT_NE(done.output.find("result sim:box1 done|"), std::string::npos) << done.output;
    EXPECT_EQ(done.output.substr(done.output.rfind('|') + 1), "result - done\n") << done.output;

    const auto failed = summarise("--json --simulate=good,good flash " + elsewhere + " --all");
    EXPECT_NE(failed.output.find("result sim:box0 failed cause|"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("result sim:box1 failed cause|"), std::string::npos) << failed.output;
    EXPECT_EQ(failed.output.substr(failed.output.rfind('|') + 1), "result - failed cause\n") << failed.output;
    const std::string cause = lastLine(
        testsupport::runCliStdout("--json --simulate=good,good flash " + elsewhere + " --all").output);
    EXPECT_NE(cause.find(R"("cause":"sim:box0: )"), std::string::npos) << cause;

    // update --all walks the whole road on each box, with the stand-in server in the process.
    const auto updated = summarise("--json --simulate=good,good update --all");
    for (const char* box : {"sim:box0", "sim:box1"})
        for (const std::string kind : {"found ", "log ", "progress ", "identity ", "summary "})
            EXPECT_NE(updated.output.find(kind + box + "|"), std::string::npos) << kind << box << "\n"
                                                                                << updated.output;
    EXPECT_NE(updated.output.find("result sim:box1 done|"), std::string::npos) << updated.output;
    EXPECT_EQ(updated.output.substr(updated.output.rfind('|') + 1), "result - done\n") << updated.output;

    // Every box's progress names its phase and processor, and never goes back within a phase. (The erase of
    // an unpaced box may end between two looks at it, so only the programming and the download are sure to
    // show.)
    const auto phases = [](const std::string& arguments) {
        return testsupport::runPython(
            "import json,sys\n"
            "last={}\nbad=0\nseen=set()\n"
            "for line in sys.stdin.read().splitlines():\n"
            "  o=json.loads(line)\n"
            "  if o['event']!='progress': continue\n"
            "  k=(o['box'],o.get('phase'),o.get('target'))\n"
            "  seen.add(str(o.get('phase')))\n"
            "  if o.get('phase') is None or o.get('target') is None or o['percent']<last.get(k,0): bad+=1\n"
            "  last[k]=o['percent']\n"
            "print('backwards or unnamed',bad,'programming' in seen,'download' in seen)",
            testsupport::runCliStdout(arguments).output);
    };
    EXPECT_EQ(phases("--json --simulate=good,good flash " + good + " --all").output,
              "backwards or unnamed 0 True False\n");
    EXPECT_EQ(phases("--json --simulate=good,good update --all").output,
              "backwards or unnamed 0 True True\n");
}

}  // namespace
