/*
 * Formats one programming's account as a single line. It gives the box's reference and serial, the
 * firmware before and after, an optional note on the product the firmware was for, the outcome
 * word and the time taken.
 */
#include "app/update_account.h"

namespace app {
namespace {

std::string shownVersion(const std::string& version) {
    return version.empty() ? "(none)" : version;
}

// Whole seconds, rounded; a programming under half a second still says "0 s".
std::string seconds(std::chrono::milliseconds took) {
    // Adding 500 ms before the integer division rounds halves up: 1499 ms gives "1 s" and 1500 ms
    // gives "2 s".
    return std::to_string((took.count() + 500) / 1000) + " s";
}

}  // namespace

const char* accountOutcomeWord(AccountOutcome outcome) {
    switch (outcome) {
        case AccountOutcome::done:
            return "done";
        case AccountOutcome::failed:
            return "failed";
        case AccountOutcome::interrupted:
            return "interrupted";
    }
    // A value outside the enum reads as a failure.
    return "failed";
}

std::string describeAccount(const UpdateAccount& account) {
    std::string text = (account.reference.empty() ? std::string("(no reference)") : account.reference) + " " +
                       (account.serial.empty() ? std::string("(no serial)") : account.serial) +
                       ", firmware " + shownVersion(account.firmwareBefore) + " -> " +
                       (account.firmwareAfter ? shownVersion(*account.firmwareAfter) : std::string("?"));
    if (!account.programmedAgainstMatch.empty())
        text += " (firmware for " + account.programmedAgainstMatch + ")";
    text += std::string(", ") + accountOutcomeWord(account.outcome);
    // "in" follows only a done outcome; failed and interrupted read "after", as in "interrupted
    // after 3 s".
    text += account.outcome == AccountOutcome::done ? " in " : " after ";
    return text + seconds(account.took);
}

std::string lastUpdateLine(const UpdateAccount& account) {
    return "Last update: " + describeAccount(account);
}

}  // namespace app
