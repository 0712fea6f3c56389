/*
 * Turns a road's end into the name that tests and reports use. It also builds the cause sentence
 * for a failed server exchange from the outcome's result code and the outcome's own cause text.
 */
#include "app/road_outcome.h"

#include "server/transport.h"

namespace app {

const char* roadEndName(RoadEnd end) {
    switch (end) {
        case RoadEnd::programmed:
            return "programmed";
        case RoadEnd::programmingFailed:
            return "programming-failed";
        case RoadEnd::wrongFirmware:
            return "wrong-firmware";
        case RoadEnd::downloadFailed:
            return "download-failed";
        case RoadEnd::downloaded:
            return "downloaded";
        case RoadEnd::saveDeclined:
            return "save-declined";
        case RoadEnd::catalogueFailed:
            return "catalogue-failed";
        case RoadEnd::noUpdates:
            return "no-updates";
        case RoadEnd::catalogueLeft:
            return "catalogue-left";
        case RoadEnd::notRegistered:
            return "not-registered";
        case RoadEnd::blocked:
            return "blocked";
        case RoadEnd::loginFailed:
            return "login-failed";
        case RoadEnd::identityFailed:
            return "identity-failed";
        case RoadEnd::noBox:
            return "no-box";
    }
    // Reached only for a value that matches none of the cases, such as a number cast into the
    // enum.
    return "unknown";
}

std::string exchangeFailure(const std::string& what, const server::RequestOutcome& outcome) {
    std::string cause = what + " failed (result " + std::to_string(outcome.code()) + ")";
    // An empty cause leaves the sentence ending at the parenthesis, as in "the login failed
    // (result 42)".
    if (!outcome.cause.empty()) cause += ": " + outcome.cause;
    return cause;
}

}  // namespace app
