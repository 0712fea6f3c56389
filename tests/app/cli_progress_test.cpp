// arvex-cli --json progress: per phase (download, erase, programming, verification), never going back
// within a phase, every event naming its box and phase; a phase that has ended does not come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "sim/box/hex_writer.h"
#include "support/run_cli.h"
#include "support/system_features.h"
#include "support/temp_dir.h"

namespace {

using testsupport::CliRun;

// The progress events of a --json run, checked by python3's json module: each with a box and a phase,
// within each run of one phase (and processor) never going back, and no phase run twice. Prints the runs
// as "phase/target:first-last" in order; a failed check exits 1 with its reason.
CliRun progressRuns(const std::string& arguments) {
    return testsupport::runPython(
        "import json,sys\n"
        "runs=[]\n"
        "for line in sys.stdin.read().splitlines():\n"
        "  e=json.loads(line)\n"
        "  if e['event']!='progress': continue\n"
        "  assert e.get('box') and e.get('phase'), 'no box or phase: '+line\n"
        "  key='%s/%s'%(e['phase'],e.get('target'))\n"
        "  if runs and runs[-1][0]==key: runs[-1][1].append(e['percent'])\n"
        "  else: runs.append((key,[e['percent']]))\n"
        "keys=[k for k,p in runs]\n"
        "assert len(keys)==len(set(keys)), 'a phase came back: '+str(keys)\n"
        "for k,p in runs: assert p==sorted(p), 'back in '+k+': '+str(p)\n"
        "print(' '.join('%s:%d-%d'%(k,p[0],p[-1]) for k,p in runs))",
        testsupport::runCliStdout("--json " + arguments).output);
}

TEST(CliProgress, JsonProgressGoesForwardPhaseByPhase) {
    SKIP_WITHOUT(python3);
    testsupport::TempDir dir;
    const std::string image = dir.file("image.hex");
    std::ofstream(image) << sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(48 * 1200, 0x5A)}});
    struct Case {
        std::string arguments;
        std::vector<std::string> runs;  // each phase run's start, in order; every one ends at 100
    };
    const Case cases[] = {
        // The whole road at the USB pace: the download, then the box's erase and programming.
        {"--simulate --sim-paced update", {"download/0:", "erase/0:", "programming/0:"}},
        {"--simulate --sim-paced flash " + image + " --verify",
         {"erase/0:", "programming/0:", "verification/0:"}},
    };
    std::vector<std::future<CliRun>> runs;  // side by side: the paced road takes a while
    for (const Case& c : cases)
        runs.push_back(std::async(std::launch::async, [&c] { return progressRuns(c.arguments); }));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].arguments);
        const CliRun run = runs[i].get();
        ASSERT_EQ(run.status, 0) << run.output;
        std::string expected;
        std::size_t at = 0;
        for (const std::string& start : cases[i].runs) {
            at = run.output.find(start, at);
            ASSERT_NE(at, std::string::npos) << start << "\n" << run.output;
            const std::size_t end = run.output.find_first_of(" \n", at);
            EXPECT_EQ(run.output.substr(end - 4, 4), "-100") << start << " ends at 100\n" << run.output;
        }
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), ' ') + 1,
                  static_cast<long>(cases[i].runs.size()))
            << run.output;
    }
}

}  // namespace
