/*
 * Keeps one process-wide copy of the latest programming account behind a mutex, so the run's
 * result object can be filled either by main() or by the interrupt thread. printRunAccount notes
 * the account and then prints it; addRunAccount later copies the noted fields into a JsonLine. A
 * later note replaces an earlier one. The partly-programmed sentence is built in one place and
 * reported both on stderr and through the run's events.
 */
#include "cli/run_account.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "base/printable.h"
#include "cli/events.h"

namespace cli {
namespace {

struct NotedAccount {
    std::mutex mutex;
    std::optional<app::UpdateAccount> account;
};

NotedAccount& noted() {
    // Process-wide, never destroyed: the interrupt thread may write the result at exit.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
    static NotedAccount* instance = new NotedAccount;
    return *instance;
}

}  // namespace

void noteRunAccount(const app::UpdateAccount& account) {
    NotedAccount& slot = noted();
    std::lock_guard lock(slot.mutex);
    slot.account = account;
}

void addRunAccount(JsonLine& result) {
    NotedAccount& slot = noted();
    std::lock_guard lock(slot.mutex);
    // The lock is held while reading, so a note arriving from another thread cannot change the
    // account halfway through.
    if (!slot.account) return;
    const app::UpdateAccount& account = *slot.account;
    result.text("reference", account.reference).text("serial", account.serial);
    result.text("firmwareBefore", account.firmwareBefore);
    if (account.firmwareAfter) result.text("firmwareAfter", *account.firmwareAfter);
    result.number("milliseconds", account.took.count());
    if (!account.programmedAgainstMatch.empty()) result.text("firmwareFor", account.programmedAgainstMatch);
}

void printRunAccount(const char* command, const app::UpdateAccount& account) {
    noteRunAccount(account);
    // Noting comes before printing, so a result written after this point carries the account even
    // if the print line is never reached.
    std::printf("arvex-cli %s: %s\n", command, base::printable(app::describeAccount(account)).c_str());
    std::fflush(stdout);
}

std::string partlyProgrammedSentence(const std::string& box, const std::string& identity) {
    // An empty identity drops the parenthesised part, giving "interrupted while programming
    // sim:box0: the box is partly programmed: ...".
    return "interrupted while programming " + box + (identity.empty() ? "" : " (" + identity + ")") +
           ": the box is partly programmed: run the same command again to program it fully";
}

void sayPartlyProgrammed(const Events& events, const std::string& box, const std::string& identity) {
    // The progress line ends first, so that the sentence and the shell's prompt start on lines of their own.
    if (isatty(STDOUT_FILENO) != 0) std::printf("\n");
    // Flushing stdout before writing to stderr keeps pending progress text ahead of the sentence
    // when both streams share a terminal.
    std::fflush(stdout);
    const std::string sentence = partlyProgrammedSentence(box, identity);
    std::fprintf(stderr, "arvex-cli: %s\n", base::printable(sentence).c_str());
    events.log(box, sentence, "error");
}

}  // namespace cli
