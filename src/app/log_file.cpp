/*
 * Writes the log pane's lines to a file the user picks and reports the result in the log.
 * saveLogToDisk asks the view for a name and hands the view's lines to writeLogFile. It turns the
 * returned status into one level-1 line and, on failure, adds the cause at the debug threshold.
 */
#include "app/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/log.h"
#include "app/message_index.h"
#include "catalogue/messages.h"
#include "platform/file_status.h"

namespace app {

namespace {

// Builds a cause of the form "cannot write a.log: " followed by the system's text for the error
// number.
base::Status failed(const char* what, const std::string& path, int error) {
    return base::Status::failure(std::string(what) + " " + path + ": " + std::strerror(error));
}

}  // namespace

base::Status writeLogFile(const std::string& path, const std::vector<std::string>& lines) {
    if (path.empty()) return base::Status::failure("no file name was given");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return failed("cannot create", path, platform::openFailureCause(path, errno));
    int writeError = 0;
    for (const std::string& line : lines) {
        const std::string ended = line + "\r\n";
        if (std::fwrite(ended.data(), 1, ended.size(), file) != ended.size()) {
            writeError = errno;
            break;
        }
    }
    // fclose flushes buffered bytes, so its error counts too; an earlier write error is kept as
    // the one reported.
    if (std::fclose(file) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) return failed("cannot write", path, writeError);
    return {};
}

void saveLogToDisk(View& view, Log& log) {
    const auto chosen = view.askSaveFile(kLogFileFilter, "");
    if (!chosen) return;
    if (const base::Status written = writeLogFile(*chosen, view.logLines()); !written.ok()) {
        log.line(1, catalogue::getMessage(kMsgErrorCreatingFile), 0, 0);
        log.line(kDebugLogThreshold, written.cause(), 0, 0);  // shown in debug mode
        return;
    }
    log.line(1, catalogue::getMessage(kMsgFileCreated), 0, 0);
}

}  // namespace app
