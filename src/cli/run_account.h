// arvex-cli: the account of a programming run (`update`, `flash`) as the run's last line and in the fields of
// --json's result object, and what an interruption during programming says about the box.
#pragma once

#include <string>

#include "app/update_account.h"
#include "cli/json_line.h"

namespace cli {

class Events;

// Keeps the account for the run's result object (process-wide: the result is written by main(), also from
// the interrupt thread).
void noteRunAccount(const app::UpdateAccount& account);

// Adds the noted account to the result object: `reference`, `serial`, `firmwareBefore`, `firmwareAfter`
// (absent when not read back), `milliseconds`, and `firmwareFor` for firmware programmed although it was
// not for the box. Nothing when no account was noted.
void addRunAccount(JsonLine& result);

// "arvex-cli COMMAND: AK02 00012345, firmware 1.0 -> 1.3, done in 14 s" on stdout (also with -q: it is the
// result), and notes it for the result object.
void printRunAccount(const char* command, const app::UpdateAccount& account);

// The sentence an interruption during programming leaves: "interrupted while programming sim:box0 (AK02
// 00012345): the box is partly programmed: run the same command again to program it fully".
[[nodiscard]] std::string partlyProgrammedSentence(const std::string& box, const std::string& identity);

// Said once when the run is interrupted while the box is partly programmed: ends a progress line on a
// terminal, writes "arvex-cli: SENTENCE" on stderr and notes the sentence as the run's cause.
void sayPartlyProgrammed(const Events& events, const std::string& box, const std::string& identity);

}  // namespace cli
