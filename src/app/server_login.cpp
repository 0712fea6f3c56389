// The login of an identified box: one AUTH exchange and the reaction to its answer. Runs on the worker
// thread inside the identity read's end event.
#include <thread>

#include "app/dialog_panels.h"
#include "app/log.h"
#include "app/window_logic.h"
#include "base/result.h"
#include "server/documents.h"
#include "server/transport.h"

namespace app {

void WindowLogic::loginToServer() {
    log_.line(3, "Connecting to server...", 0, 0);
    std::string answer;
    // requestText: the same exchange as requestSimple, with the cause of a failure.
    const server::RequestOutcome result =
        server_.requestText(server::kRequestAuth, answer, nullptr, nullptr, true);
    // A failed exchange ends the road as loginFailed without parsing the answer. The log line
    // carries the result code, and the road's cause adds the transport's own cause text.
    if (!result.ok()) {
        log_.line(1, "Error connecting to server", result.code(), 0);
        endRoad(RoadEnd::loginFailed, exchangeFailure("the login", result));
        return;
    }
    const server::AuthAnswer status = server_.parseAuthAnswer(answer);
    switch (status) {
        // The server does not know the box: the registration dialog is shown over the main panel
        // before the road ends.
        case server::AuthAnswer::ko:
            log_.line(3, "Connected to server\r\n", 0, 0);
            panels_.show(Control::registrationDialog, Control::mainPanel);
            endRoad(RoadEnd::notRegistered, "the server does not know this box");
            break;
        // A successful login ends no road. It only enables the Update button, from which the
        // operator continues.
        case server::AuthAnswer::ok:
            log_.lineWithGuidance(3, "Connected to server\r\nPress the Update button for update the device",
                                  1);
            view_.setEnabled(Control::updateButton, true);
            break;
        case server::AuthAnswer::blacklist:
            // The blocked state is entered only when the session was also marked blacklisted. A
            // blacklist answer without that flag is reported as a login failure, and the window
            // stays usable.
            if (!server_.session.blacklisted) {
                endRoad(RoadEnd::loginFailed, "the server's refusal of the login did not block the box");
                break;
            }
            view_.setEnabled(Control::mainPanel, false);
            view_.setEnabled(Control::reconnectButton, false);
            setStatus(kBlockedColour, "Device blocked");
            log_.line(1, "ERROR: Device blocked, contact reseller", 0, 0);
            // The sleep blocks this thread before the end is reported. The View therefore learns
            // of the block only after settings_.afterBlacklist has passed, with the main panel and
            // Reconnect already disabled.
            std::this_thread::sleep_for(settings_.afterBlacklist);
            endRoad(RoadEnd::blocked, "the server has blocked this box");
            break;
        default:
            // Any other parsed status ends the road with its numeric code, as given by base::code.
            endRoad(RoadEnd::loginFailed,
                    "the server answered the login with status " + std::to_string(base::code(status)));
            break;
    }
}

}  // namespace app
