// The history of what was done to each box: one JSON object per programming run, one line each, appended to
// $XDG_DATA_HOME/arvex/history.jsonl with a single write(2) of the whole line on a file opened with O_APPEND,
// so that lines of two processes never mix.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace app {

struct HistoryEntry {
    std::string time;       // UTC, "2026-12-13T07:28:20Z"
    std::string command;    // "flash", "update", "restore", "window update", "window load"
    std::string box;        // the device path
    std::string reference;  // the box's product reference
    std::string serial;
    std::string firmwareBefore;  // as the box said before the erase; empty: none or not read
    std::string firmwareAfter;   // as the box says afterwards; empty: none or not read
    std::string serverFileId;    // a server's file: its id and name
    std::string serverFileName;
    std::string localFile;  // a local file: its path and SHA-256 (lower-case hex)
    std::string localFileSha256;
    std::string backup;   // the backup file taken before the erase; empty: none
    std::string outcome;  // "done" or "failed"
    std::string cause;    // what was done, or why it failed
    double durationSeconds = 0;
};

// $XDG_DATA_HOME/arvex/history.jsonl (see dataFolder()).
[[nodiscard]] std::string defaultHistoryPath();

// The entry as one line of JSON (UTF-8, control characters escaped), with its line feed.
[[nodiscard]] std::string historyLine(const HistoryEntry& entry);

// Appends the entry's line with one write; the folder is made when missing.
[[nodiscard]] base::Status appendHistory(const std::string& path, const HistoryEntry& entry);

// The entries of the file, oldest first; lines that are not an entry are skipped. Only the last maxBytes of
// a large file are read.
[[nodiscard]] base::Result<std::vector<HistoryEntry>> readHistory(const std::string& path,
                                                                  std::size_t maxBytes = 16u << 20u);

// An entry read back from its line; none for a line that is not an entry.
[[nodiscard]] base::Result<HistoryEntry> parseHistoryLine(const std::string& line);

// "2026-12-13T07:28:20Z" for now.
[[nodiscard]] std::string utcNow();

// The lower-case SHA-256 of a file's bytes; a failure when it cannot be read.
[[nodiscard]] base::Result<std::string> fileSha256(const std::string& path);

}  // namespace app
