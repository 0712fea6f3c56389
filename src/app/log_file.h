// "Save to disk..." of the log pane's context menu.
#pragma once

#include <string>
#include <vector>

#include "app/log.h"
#include "app/view.h"
#include "base/result.h"

namespace app {

inline constexpr const char* kLogFileFilter = "Log (*.log)|*.log|All files (*.*)|*.*";

// Writes the lines as they are (Windows-1252 bytes), each ended by CR LF, replacing the file. A failure
// names the path and the system's reason: "cannot create /x/a.log: No such file or directory".
[[nodiscard]] base::Status writeLogFile(const std::string& path, const std::vector<std::string>& lines);

// onSaveLog: asks for a file name; a cancel does nothing; an empty name or a failed write logs
// "Error creating file" (level 1) and its cause at the debug level (8), a good write "File created"
// (level 1). UI thread only.
void saveLogToDisk(View& view, Log& log);

}  // namespace app
