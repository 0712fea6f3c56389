// A development tool for the screenshot scripts; not installed.
//   arvex-updater-shot FILE.png [PANEL]   the window after start-up, optionally with one dialog panel shown
//                                         (registrationDialog, registrationDoneDialog,
//                                         registrationFaultDialog, updatingDialog, firmwareDialog), no box,
//                                         no server
//   arvex-updater-shot --state STATE [--preset NAME] FILE.png
//                                         the demo window (simulated box, stand-in server) driven into one
//                                         state: disconnected, connected, catalogue, updating, registration,
//                                         blocked; start (the preset's box after start-up has settled) and
//                                         updated (after the whole update road, logged in again),
//                                         mismatched (the same with another product's firmware)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "app/control_names.h"
#include "app/dialog_panels.h"
#include "app/shell_events.h"
#include "app/updater_window.h"
#include "server/documents.h"
#include "sim/box/sim_backend.h"
#include "ui/demo_road.h"
#include "ui/main_window.h"

namespace {

using app::Control;

// The driver's polling period. Pauses in stepsFor are counted in polls of this length.
constexpr int kPollMs = 50;
// The limit applies to each step on its own, because run resets the wait after every step.
constexpr int kStepLimitMs = 60000;  // no state takes longer to reach

// Maps a command-line name back to one of the five panels by comparing controlName. Any other name
// gives nullopt, which main answers with its usage text.
std::optional<Control> panelNamed(const char* name) {
    for (Control panel :
         {Control::registrationDialog, Control::registrationDoneDialog, Control::registrationFaultDialog,
          Control::updatingDialog, Control::firmwareDialog}) {
        if (std::strcmp(app::controlName(panel), name) == 0) return panel;
    }
    return std::nullopt;
}

// Fills the firmware panel with a fixed catalogue, so its picture is not empty. Icon 0 makes the
// ".." row a folder, and only the first sub-item, the size, is shown.
void showSampleCatalogue(ui::MainWindow& window) {
    window.setText(Control::catalogueFolderPath, "/AK02");
    window.addRow({"..", 0, {}});
    window.addRow({"Kiro+ firmware 2.4.hex", 1, {"48213", "0"}});
    window.addRow({"Kiro+ firmware 2.3.hex", 1, {"47960", "0"}});
    window.addRow({"Installation guide.pdf", 1, {"310422", "0"}});
    window.setColumnWidths(270, 80);
}

bool save(ui::MainWindow& window, const char* file) {
    // grab renders the window into a pixmap, which is then written as PNG. A failed write is
    // reported and gives exit code 1.
    const bool saved = window.grab().save(QString::fromLocal8Bit(file), "PNG");
    if (!saved) std::fprintf(stderr, "arvex-updater-shot: cannot write %s\n", file);
    return saved;
}

// The window is started with plain ShellEvents, so no box or server takes part.
int panelShot(const char* file, std::optional<Control> panel) {
    ui::MainWindow window;
    app::ShellEvents events(window);
    window.start(events);
    // Only the firmware panel gets sample rows. The other panels are shown as start-up left them.
    if (panel == Control::firmwareDialog) showSampleCatalogue(window);
    if (panel) events.dialogPanels().show(*panel, Control::mainPanel);
    window.show();
    int result = 1;
    // The shot is taken from a single-shot timer 300 ms after the event loop starts, so layout and
    // first painting are done. The references captured stay valid because exec does not return
    // before the quit inside the lambda.
    QTimer::singleShot(300, &window, [&] {
        result = save(window, file) ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    return result;
}

// Steps run one after the other: each waits until its condition holds, then acts.
struct Step {
    // Printed when the step times out.
    const char* what;
    // Polled every kPollMs while this step is first in line. It may hold its own counter, as a
    // pause does.
    std::function<bool()> ready;
    // Optional. An empty action makes the step a pure wait.
    std::function<void()> act;
};

// Answers the steps' conditions from the logic and the window, and acts on the window by widget
// object names.
class StateDriver {
public:
    StateDriver(ui::MainWindow& window, app::WindowLogic& logic) : window_(window), logic_(logic) {}

    // The control must map to a widget, because the pointer is used without a check.
    bool visible(Control control) const { return window_.widget(control)->isVisible(); }
    bool enabled(Control control) const { return window_.widget(control)->isEnabled(); }
    bool idle() const { return !logic_.operationRunning(); }
    const app::WindowLogic& logic() const { return logic_; }
    // Logged in means no operation is running, a device is connected and no login is pending.
    bool loggedIn() const { return idle() && logic_.deviceConnected() && !logic_.loginPending(); }
    std::string boxReference() { return logic_.serverClient().device.pid; }

    // Selects the catalogue row whose entry passes `wanted`; false when there is none.
    bool selectRow(const std::function<bool(const server::FileInfo&)>& wanted) {
        // The logic's row i is selected as table row i, so the table must list the rows in the
        // logic's order.
        auto* list = window_.findChild<QTableWidget*>("lvListFW");
        for (std::size_t row = 0; row < logic_.firmwareRowCount(); ++row) {
            if (!wanted(logic_.firmwareRow(row))) continue;
            list->selectRow(static_cast<int>(row));
            return true;
        }
        return false;
    }
    // The button must exist under that object name, because the pointer is used without a check.
    void click(const char* name) { window_.findChild<QPushButton*>(name)->click(); }

    // Runs the steps, then saves the window; the result of the program.
    int run(std::deque<Step> steps, const char* file) {
        // The result stays 1 unless every step ran and the picture was saved.
        int result = 1;
        QTimer poll;
        int waitedMs = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Every tick spends kPollMs of the current step's allowance. Once more than
            // kStepLimitMs has gone by, the waiting step is named and the loop quits with result
            // 1.
            waitedMs += kPollMs;
            if (waitedMs > kStepLimitMs) {
                std::fprintf(stderr, "arvex-updater-shot: gave up waiting for: %s\n", steps.front().what);
                QApplication::quit();
                return;
            }
            if (!steps.front().ready()) return;
            poll.stop();  // an action may run a blocking exchange with its own message loop
            // The step is moved out and popped before its action runs, so the action works on its
            // own copy and the next step is already first in line.
            Step step = std::move(steps.front());
            steps.pop_front();
            if (step.act) step.act();
            // The next step gets the full allowance again.
            waitedMs = 0;
            if (steps.empty()) {
                result = save(window_, file) ? 0 : 1;
                QApplication::quit();
                return;
            }
            // The timer restarts only after the action has returned. Steps that remain are checked
            // again one period later.
            poll.start(kPollMs);
        });
        // steps must not be empty here, because the first tick reads steps.front(). Every branch
        // of stepsFor returns at least two steps.
        poll.start(kPollMs);
        QApplication::exec();
        return result;
    }

private:
    ui::MainWindow& window_;
    app::WindowLogic& logic_;
};

bool endsInHex(const std::string& name) {
    // A case-sensitive check of the last four characters, so "a.hex" passes and "a.HEX" or "hex"
    // does not.
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".hex") == 0;
}

std::deque<Step> stepsFor(const std::string& state, StateDriver& drive, ui::MainWindow& window,
                          const std::function<int()>& resets) {
    const auto pause = [](int ms) {
        // The poll count lives in a shared_ptr, so every copy of the returned function counts down
        // the same number. pause(700) starts at 14 and is first true on its 14th check, about 700
        // ms after its step comes first. Any wait shorter than kPollMs is ready on the first
        // check.
        auto until = std::make_shared<int>(ms / kPollMs);
        return [until] { return --*until <= 0; };
    };
    if (state == "disconnected") {
        // The "unplugged" preset is used here, so clicking connect after start-up shows the failed
        // attempt. A further 300 ms gives the log time to show it.
        return {{"start-up", pause(700), [&] { drive.click("btConnect"); }}, {"the log", pause(300), {}}};
    }
    if (state == "registration") {
        return {{"the registration form",
                 [&] { return drive.visible(Control::registrationDialog) && drive.idle(); },
                 [&] {
                     window.findChild<QLineEdit*>("edRegName")->setText("Jane Example");
                     window.findChild<QLineEdit*>("edRegeMail")->setText("jane@example.com");
                     window.findChild<QLineEdit*>("edRegPassword")->setText("secret");
                     auto* countries = window.findChild<QComboBox*>("cbCountries");
                     // findText gives -1 when no item matches, and that leaves the country box
                     // with nothing chosen.
                     countries->setCurrentIndex(countries->findText("Spain"));
                 }},
                {"the form filled in, the lamp at rest", pause(700), {}}};
    }
    if (state == "start") {
        return {{"the first identity read", pause(1500), {}},
                {"the start-up settled",
                 [&] {
                     // Start-up counts as settled when nothing is running and either no box is
                     // connected or its login has finished.
                     return drive.idle() &&
                            (!drive.logic().deviceConnected() || !drive.logic().loginPending());
                 },
                 {}},
                {"the lamp at rest", pause(700), {}}};
    }
    if (state == "blocked") {
        // Waits for the status text together with an idle logic, so the picture shows the finished
        // blocked state.
        return {{"the blocked look",
                 [&] { return window.text(Control::statusPanel) == "Device blocked" && drive.idle(); },
                 {}},
                {"the lamp at rest", pause(700), {}}};
    }
    // These two steps are shared by every state from "connected" on. Later states append to them.
    std::deque<Step> steps{
        {"the login", [&] { return drive.loggedIn() && drive.enabled(Control::updateButton); }, {}},
        {"the lamp at rest", pause(700), {}}};
    if (state == "connected") return steps;
    steps.push_back({"the catalogue", [] { return true; }, [&] { drive.click("btUpdate"); }});
    // "mismatched": another product's folder, whose firmware the window programs after a warning line.
    const bool otherProduct = state == "mismatched";
    steps.push_back(
        {"the box's folder", [&] { return drive.visible(Control::firmwareDialog); },
         [&, otherProduct] {
             // The box's reference is captured when the action runs, after the login. "mismatched"
             // picks the first folder whose name differs from it instead.
             drive.selectRow([pid = drive.boxReference(), otherProduct](const server::FileInfo& entry) {
                 if (!otherProduct) return entry.name == pid;
                 return server::classifyFileType(&entry) == server::kFileClassFolder && entry.name != pid;
             });
             drive.click("btSelectFirmware");
         }});
    steps.push_back(
        {"a firmware container", [] { return true; },
         [&] { drive.selectRow([](const server::FileInfo& entry) { return endsInHex(entry.name); }); }});
    if (state == "catalogue") return steps;
    steps.push_back({"the download", [] { return true; }, [&] { drive.click("btSelectFirmware"); }});
    if (state == "updated" || state == "mismatched") {
        steps.push_back(
            {"the reset and the second login",
             [&, resets] { return resets() > 0 && drive.loggedIn() && drive.enabled(Control::updateButton); },
             {}});
        steps.push_back({"the lamp at rest", pause(700), {}});
        return steps;
    }
    steps.push_back({"programming under way",
                     [&] {
                         // "updating" stops once the update panel is shown and the progress bar
                         // has reached 35, so the shot catches programming part-way.
                         return drive.visible(Control::updatingDialog) &&
                                window.findChild<QProgressBar*>("ProgressBar")->value() >= 35;
                     },
                     {}});
    return steps;
}

const char* presetFor(const std::string& state) {
    // Each state that needs a particular box gets its own preset. All other states use "good".
    if (state == "registration") return "unregistered";
    if (state == "blocked") return "blocked";
    if (state == "disconnected") return "unplugged";
    return "good";
}

int stateShot(const std::string& state, const std::string& preset, const char* file) {
    // An unknown state is refused with exit code 2 before any demo box or window is made.
    static const char* const kStates[] = {"disconnected", "connected",    "catalogue",
                                          "updating",     "registration", "blocked",
                                          "start",        "updated",      "mismatched"};
    if (std::find_if(std::begin(kStates), std::end(kStates), [&](const char* s) { return state == s; }) ==
        std::end(kStates)) {
        std::fprintf(stderr, "arvex-updater-shot: no state named %s\n", state.c_str());
        return 2;
    }
    ui::DemoOptions options;
    // An explicit --preset wins over the state's default.
    options.preset = preset.empty() ? presetFor(state) : preset;
    ui::DemoRoad road;
    // A start error is printed and gives exit code 1.
    if (const auto error = road.start(options)) {
        std::fprintf(stderr, "arvex-updater-shot: %s\n", error->c_str());
        return 1;
    }
    ui::MainWindow window;
    const auto updater = app::buildUpdaterWindow(window, road.setup());
    window.start(updater->events());
    window.show();
    StateDriver drive(window, updater->logic());
    // The resets callback reads the reset count of box 0 each time a step checks it.
    const int result =
        drive.run(stepsFor(state, drive, window, [&] { return road.box().counts(0).reset; }), file);
    // Unplugging comes before the window stops. The predicate given to stop reports whether the
    // logic still has an operation running.
    road.box().unplug();  // a programming run still under way ends at once
    window.stop([&] { return updater->logic().operationRunning(); });
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Arvex Updater");
    // State mode needs exactly "--state STATE FILE" or "--state STATE --preset NAME FILE". An
    // empty preset makes stateShot use presetFor.
    if (argc == 4 && std::strcmp(argv[1], "--state") == 0) return stateShot(argv[2], "", argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "--state") == 0 && std::strcmp(argv[3], "--preset") == 0)
        return stateShot(argv[2], argv[4], argv[5]);
    // Any other call is panel mode: a file, then at most one panel name, which must be known.
    // Anything else prints the usage and exits with code 2.
    const std::optional<Control> panel = argc == 3 ? panelNamed(argv[2]) : std::nullopt;
    if (argc < 2 || argc > 3 || (argc == 3 && !panel)) {
        std::fprintf(
            stderr,
            "usage: arvex-updater-shot FILE.png [pReg|pRegOK|pRegFault|pUpdate|pFirmUpdate]\n"
            "       arvex-updater-shot --state "
            "disconnected|connected|catalogue|updating|registration|blocked|start|updated|mismatched "
            "[--preset NAME] FILE.png\n");
        return 2;
    }
    return panelShot(argv[1], panel);
}
