// The registration dialog of a box the server does not know, and its two result dialogs.
#include "app/dialog_panels.h"
#include "app/log.h"
#include "app/window_logic.h"
#include "base/result.h"
#include "catalogue/countries.h"
#include "catalogue/messages.h"
#include "catalogue/validators.h"
#include "server/documents.h"
#include "server/transport.h"

namespace app {
namespace {

// An empty text leaves the fault dialog's previous text in place, so the last refusal is shown
// again.
void showFault(View& view, DialogPanels& panels, const std::string& text) {
    if (!text.empty()) view.setText(Control::registrationFaultText, text);
    panels.show(Control::registrationFaultDialog, Control::mainPanel);
}

}  // namespace

void WindowLogic::onSendRegistration() {
    const std::string name = view_.text(Control::registrationName);
    const std::string mail = view_.text(Control::registrationEmail);
    const std::string password = view_.text(Control::registrationPassword);
    const int country = view_.selectedIndex(Control::countryList);
    // Name and password must be 1 to 64 characters by checkText. The country index must fall
    // inside the catalogue's table, so a negative index fails.
    const bool valid = catalogue::checkText(name, 1, 64) && catalogue::checkEmail(mail) &&
                       catalogue::checkText(password, 1, 64) && country >= 0 &&
                       country < catalogue::countryCount;
    // Invalid input never reaches the server: the registration dialog closes and the fault dialog
    // shows the invalid-data text.
    if (!valid) {
        panels_.close(Control::registrationDialog);
        showFault(view_, panels_, catalogue::getMessage(kMsgInvalidData));
        return;
    }
    server_.user = {name, mail, password, catalogue::countryCodes[static_cast<std::size_t>(country)]};

    std::string answer;
    const server::RequestOutcome outcome =
        server_.requestSimple(server::kRequestRegister, answer, nullptr, true);
    // On a transport failure the registration dialog stays open, so the user can send again.
    if (!outcome.ok()) {  // the client has logged the cause at the debug level
        log_.line(1, "Error connecting to server", outcome.code(), 0);
        return;
    }
    const server::AuthAnswer status = server_.parseAuthAnswer(answer);
    // Only a parsed answer closes the registration dialog. Each status then opens exactly one
    // result dialog over the main panel.
    panels_.close(Control::registrationDialog);
    switch (status) {
        case server::AuthAnswer::registerOk:
            view_.setText(Control::registrationDoneText, catalogue::getMessage(kMsgRegistered));
            panels_.show(Control::registrationDoneDialog, Control::mainPanel);
            view_.setEnabled(Control::updateButton, true);
            break;
        case server::AuthAnswer::registerError:
            showFault(view_, panels_, "");  // the text of the previous refusal stays
            break;
        case server::AuthAnswer::registerAlready:
            showFault(view_, panels_, catalogue::getMessage(kMsgAlreadyRegistered));
            break;
        // Any answer other than the three handled above is shown like invalid data.
        default:
            showFault(view_, panels_, catalogue::getMessage(kMsgInvalidData));
            break;
    }
}

void WindowLogic::onCancelRegistration() {
    panels_.close(Control::registrationDialog);
}

void WindowLogic::onRegistrationDoneOk() {
    panels_.close(Control::registrationDoneDialog);
}

// Closing a fault returns the user to the registration form to try again.
void WindowLogic::onRegistrationFaultOk() {
    panels_.close(Control::registrationFaultDialog);
    panels_.show(Control::registrationDialog, Control::mainPanel);
}

}  // namespace app
