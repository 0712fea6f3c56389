// How a road of the window ended, as a value: what the window logic reports to its View once a road it
// walks has come to an end (the box programmed, a download that failed, a login the server refused...),
// with the cause a person can act on. The window's log lines, codes and captions say the same to the
// operator; a driver of the road (arvex-cli, a test) decides by this value and never by the log's text.
#pragma once

#include <optional>
#include <string>

namespace server {
struct RequestOutcome;
}

namespace app {

enum class RoadEnd {
    programmed,         // every image of the container is in the box, which was reset and disconnected
    programmingFailed,  // a container or image refused, an image not started, or the box's fault
    wrongFirmware,      // the container is for another product, or the box's identity failed its check
    downloadFailed,     // the chosen file could not be fetched
    downloaded,         // a file that is not a container was saved (savedFile)
    saveDeclined,       // a file that is not a container was chosen, but no file to save it to
    catalogueFailed,    // the catalogue could not be fetched or read
    noUpdates,          // the catalogue holds nothing for the box
    catalogueLeft,      // the operator closed the catalogue without taking a file
    notRegistered,      // the server does not know the box: the registration dialog is shown
    blocked,            // the server has blocked the box
    loginFailed,        // the server could not be reached, or answered the login in no known way
    identityFailed,     // the box failed while its identity was read
    noBox,              // the box could not be reached
};

struct RoadOutcome {
    RoadEnd end = RoadEnd::programmingFailed;
    std::string cause;                     // what happened, in a sentence; for a failure, why
    std::optional<std::string> savedFile;  // downloaded: where the file went

    [[nodiscard]] bool succeeded() const { return end == RoadEnd::programmed || end == RoadEnd::downloaded; }
};

// The end's name as tests and reports write it: "programmed", "download-failed", ...
[[nodiscard]] const char* roadEndName(RoadEnd end);

// The cause of a failed exchange with the server: "the login failed (result 42): cannot connect to ...".
[[nodiscard]] std::string exchangeFailure(const std::string& what, const server::RequestOutcome& outcome);

}  // namespace app
