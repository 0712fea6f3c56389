// The account line of a programming: the box, its firmware before and after, the time and the outcome.
#include <gtest/gtest.h>

#include "app/update_account.h"

namespace {

using namespace std::chrono_literals;
using app::AccountOutcome;
using app::UpdateAccount;

// Each case pairs an account with its describeAccount line. Durations round to the nearest second:
// 14200 ms gives 14 s, 2600 ms gives 3 s and 400 ms gives 0 s. An empty version prints "(none)", a
// missing after-version prints "?", and an empty reference or serial prints "(no reference)" or
// "(no serial)".
TEST(UpdateAccount, OneLineSaysTheBoxTheVersionsTheTimeAndTheOutcome) {
    const std::pair<UpdateAccount, const char*> cases[] = {
        {{"AK02", "00012345", "1.0", "1.3", 14200ms, AccountOutcome::done, ""},
         "AK02 00012345, firmware 1.0 -> 1.3, done in 14 s"},
        {{"AK02", "00034567", "", "1.3", 400ms, AccountOutcome::done, ""},
         "AK02 00034567, firmware (none) -> 1.3, done in 0 s"},
        {{"AK02", "00012345", "1.0", std::nullopt, 2600ms, AccountOutcome::failed, ""},
         "AK02 00012345, firmware 1.0 -> ?, failed after 3 s"},
        {{"AK03", "00023456", "2.0", std::nullopt, 1000ms, AccountOutcome::interrupted, ""},
         "AK03 00023456, firmware 2.0 -> ?, interrupted after 1 s"},
        {{"", "", "", "", 0ms, AccountOutcome::done, ""},
         "(no reference) (no serial), firmware (none) -> (none), done in 0 s"},
    };
    for (const auto& [account, line] : cases) EXPECT_EQ(app::describeAccount(account), line);
    // Setting programmedAgainstMatch inserts "(firmware for AK03)" after the new version;
    // lastUpdateLine only prefixes "Last update: ".
    UpdateAccount forced = cases[0].first;
    forced.programmedAgainstMatch = "AK03";
    EXPECT_EQ(app::describeAccount(forced),
              "AK02 00012345, firmware 1.0 -> 1.3 (firmware for AK03), done in 14 s");
    EXPECT_EQ(app::lastUpdateLine(cases[0].first),
              "Last update: AK02 00012345, firmware 1.0 -> 1.3, done in 14 s");
}

}  // namespace
