// The account of one programming of a box: which box (reference and serial), its firmware version before and
// after (as the identity reads found it: the one before programming and the one after the reconnection),
// the time it took and how it ended. The window writes it as "Last update: ..."; arvex-cli ends `update`
// and `flash` with it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace app {

// The window's line after a programming that failed: what was written stays in the box, and a new
// programming erases it and writes the whole image.
inline constexpr const char* kRetryLine = "The box is partly programmed: a new update programs it fully";

enum class AccountOutcome { done, failed, interrupted };

struct UpdateAccount {
    std::string reference;  // the box's reference as read before programming
    std::string serial;
    std::string firmwareBefore;                // as read; empty: the box reported none
    std::optional<std::string> firmwareAfter;  // none: not read back (the box failed or went away)
    std::chrono::milliseconds took{0};         // from the start of programming to the read back
    AccountOutcome outcome = AccountOutcome::failed;
    // Programmed although it did not match the box (app/firmware_match.h): the product it is for, or
    // "another box" when no product could be named.
    std::string programmedAgainstMatch;
};

[[nodiscard]] const char* accountOutcomeWord(AccountOutcome outcome);

// "AK02 00012345, firmware 1.0 -> 1.3, done in 14 s"; an empty version shows as "(none)", one not read back
// as "?"; a failure reads "failed after 3 s"; firmware programmed against the match adds "(firmware for
// AK03)" after the versions.
[[nodiscard]] std::string describeAccount(const UpdateAccount& account);

// The window's line: "Last update: " and the account.
[[nodiscard]] std::string lastUpdateLine(const UpdateAccount& account);

}  // namespace app
