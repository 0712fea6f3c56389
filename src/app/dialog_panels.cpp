/*
 * Manages the window's dialog panels, of which show keeps at most one visible. show hides the
 * panels in table order, skipping the history panel unless it is the one shown. It then centres
 * the requested panel in the client area, enables it, records its owner under the mutex and
 * disables that owner. close reads the recorded owner back, re-enables it and hides the panel with
 * it. DialogDrag follows a left-button drag and turns each move into a new panel position kept
 * inside the window.
 */
#include "app/dialog_panels.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace app {
namespace {

// One row of the panel table: the panel's control and its fixed size, used for centring.
struct PanelEntry {
    Control panel;
    Size size;
};

// In the order in which DialogPanels::show hides them.
constexpr std::array<PanelEntry, kDialogPanelCount> kPanels = {{
    {Control::registrationDialog, {335, 224}},
    {Control::firmwareDialog, {417, 303}},
    {Control::registrationDoneDialog, {336, 184}},
    {Control::registrationFaultDialog, {336, 184}},
    {Control::updatingDialog, {336, 184}},
    {Control::historyDialog, {417, 303}},
}};

// Linear search of the six-entry table; a control that is not a panel gives nullopt.
std::optional<std::size_t> panelIndex(Control panel) {
    for (std::size_t i = 0; i < kPanels.size(); ++i) {
        if (kPanels[i].panel == panel) return i;
    }
    return std::nullopt;
}

}  // namespace

// A control outside the table has size 0 by 0.
Size dialogPanelSize(Control panel) {
    const auto index = panelIndex(panel);
    return index ? kPanels[*index].size : Size{};
}

// The history panel is hidden only while it is the one shown, so showing another panel does not
// touch it otherwise. Then historyShown_ records whether the history panel is the one shown now.
void DialogPanels::show(std::optional<Control> panel, std::optional<Control> owner) {
    View* view = &view_;
    for (const PanelEntry& entry : kPanels)
        if (entry.panel != Control::historyDialog || historyShown_) view->setVisible(entry.panel, false);
    historyShown_ = panel == Control::historyDialog;
    if (panel) {
        const Size size = dialogPanelSize(*panel);
        // Centres by half the leftover space in each direction: (client size - panel size) / 2.
        view->moveTo(*panel, (kClientWidth - size.width) / 2, (kClientHeight - size.height) / 2);
        view->setVisible(*panel, true);
        view->setEnabled(*panel, true);
        if (const auto index = panelIndex(*panel)) {
            std::lock_guard lock(mutex_);
            owner_[*index] = owner;
        }
        if (owner) view->setEnabled(*owner, false);
    }
    view->refresh();
}

// The owner is re-enabled and the panel hidden only when show recorded an owner for this panel.
void DialogPanels::close(std::optional<Control> panel) {
    if (!panel) return;
    View* view = &view_;
    std::optional<Control> owner;
    if (const auto index = panelIndex(*panel)) {
        std::lock_guard lock(mutex_);
        owner = owner_[*index];
    }
    if (owner) {
        view->setEnabled(*owner, true);
        view->setVisible(*panel, false);
        if (*panel == Control::historyDialog) historyShown_ = false;
    }
    view->refresh();
}

// A press of any other button starts no drag.
void DialogDrag::mouseDown(bool leftButton, int x, int y) {
    if (!leftButton) return;
    dragging_ = true;
    pressX_ = x;
    pressY_ = y;
}

// Moves the panel by the pointer's offset from the press, then clamps it inside the window. A
// panel at 10,20 pressed at 100,100 and moved to 90,130 gives left 0 after the clamp and top 50.
std::optional<DialogDrag::Position> DialogDrag::mouseMove(int x, int y, Position panel, Size panelSize,
                                                          Size windowOuter) const {
    if (!dragging_) return std::nullopt;
    int left = panel.left + (x - pressX_);
    int top = panel.top + (y - pressY_);
    left = std::min(std::max(left, 0), windowOuter.width - panelSize.width);
    top = std::min(std::max(top, 0), windowOuter.height - panelSize.height);
    return Position{left, top};
}

// The release point becomes the new base, and later moves return nullopt until the next press.
void DialogDrag::mouseUp(bool leftButton, int x, int y) {
    if (!leftButton || !dragging_) return;
    dragging_ = false;
    pressX_ = x;
    pressY_ = y;
}

}  // namespace app
