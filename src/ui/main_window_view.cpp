// The main window as the window logic's app::View: each call applied on the window's thread.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

#include "app/log.h"
#include "ui/artwork.h"
#include "ui/cp1252.h"
#include "ui/lamp.h"
#include "ui/main_window.h"
#include "ui/widget_style.h"

namespace ui {

using app::Control;

namespace {

// Memo texts use LF for their line ends.
QString memoText(const std::string& text) {
    // Converts from CP1252, then turns each CRLF pair into a single LF, so "a\r\nb" becomes
    // "a\nb". A lone CR is left as it is.
    return fromCp1252(text).replace("\r\n", "\n");
}

// "Log (*.log)|*.log|All files (*.*)|*.*" -> "Log (*.log);;All files (*.*)"
QString qtFilter(const std::string& filter) {
    // Splitting on '|' gives alternating description and pattern items. The loop reads them in
    // pairs, and an odd trailing item with no pattern is dropped. An empty filter gives one empty
    // item and no pair, so the result is an empty string.
    const QStringList parts = fromCp1252(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        // Pattern lists separated by ';' become separated by spaces, so "*.txt;*.log" turns into
        // "*.txt *.log".
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        // A description that already holds '(' is taken as it is. Any other description gets its
        // patterns appended, so "Text" with "*.txt" becomes "Text (*.txt)".
        filters << (description.contains('(') ? description : description + " (" + patterns + ")");
    }
    return filters.join(";;");
}

std::optional<std::string> chosenPath(const QString& path) {
    // Qt's file dialogs return an empty string when the user cancels, and that is mapped to
    // nullopt.
    if (path.isEmpty()) return std::nullopt;
    // encodeName gives the path in the local file-system encoding, not in CP1252 like the other
    // texts.
    return QFile::encodeName(path).toStdString();
}

}  // namespace

void MainWindow::setEnabled(Control control, bool enabled) {
    // The lookups are tried in the order timer, action, widget, and only the first match is
    // changed. For a timer, "enabled" means running: enabling starts it and disabling stops it.
    onUiThread([&] {
        if (QTimer* t = timer(control)) {
            enabled ? t->start() : t->stop();
        } else if (QAction* a = action(control)) {
            a->setEnabled(enabled);
        } else if (QWidget* w = widget(control)) {
            w->setEnabled(enabled);
        }
    });
}

void MainWindow::setVisible(Control control, bool visible) {
    // Timer controls have no branch here and are ignored.
    onUiThread([&] {
        if (QAction* a = action(control)) {
            a->setVisible(visible);
        } else if (QWidget* w = widget(control)) {
            w->setVisible(visible);
            // Raising a newly shown widget puts it above its siblings, so a panel shown over
            // others is the one on top.
            if (visible) w->raise();
        }
    });
}

void MainWindow::setText(Control control, const std::string& text) {
    // The widget kinds are tried in turn. The action is used only when the widget is none of them,
    // since qobject_cast gives null for a null or other widget. A combo box has no branch here,
    // though text() reads one.
    onUiThread([&] {
        QWidget* w = widget(control);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(fromCp1252(text));
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->setPlainText(memoText(text));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(fromCp1252(text));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setText(fromCp1252(text));
        } else if (QAction* a = action(control)) {
            a->setText(fromCp1252(text));
        }
    });
}

std::string MainWindow::text(Control control) {
    std::string result;
    // The result is filled inside the lambda and read once onUiThread returns. Actions and widgets
    // of other kinds leave it as an empty string.
    onUiThread([&] {
        QWidget* w = widget(control);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            result = toCp1252(edit->text());
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            result = toCp1252(memo->toPlainText());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            result = toCp1252(label->text());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            result = toCp1252(button->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            result = toCp1252(combo->currentText());
        }
    });
    return result;
}

void MainWindow::setColor(Control control, app::Rgb colour) {
    onUiThread([&] {
        // The busy lamp has its own colour setter. Every other control has its background painted
        // instead.
        if (control == Control::busyLamp) {
            busyLamp_->setColour(toQColor(colour));
        } else if (QWidget* w = widget(control)) {
            paintBackground(w, toQColor(colour));
        }
    });
}

void MainWindow::setChecked(Control control, bool checked) {
    onUiThread([&] {
        if (QAction* a = action(control)) {
            // The tick state is recorded in ticks_ next to the action itself. Controls that are
            // not actions are ignored.
            ticks_[a] = checked;
            a->setChecked(checked);
        }
    });
}

void MainWindow::moveTo(Control control, int left, int top) {
    onUiThread([&] {
        if (QWidget* w = widget(control)) w->move(left, top);
    });
}

void MainWindow::setTimerInterval(Control control, int milliseconds) {
    onUiThread([&] {
        if (QTimer* t = timer(control)) t->setInterval(milliseconds);
    });
}

void MainWindow::setProgress(int position) {
    onUiThread([&] { progressBar_->setValue(position); });
}

void MainWindow::setProgressRange(int minimum, int maximum) {
    onUiThread([&] { progressBar_->setRange(minimum, maximum); });
}

void MainWindow::setProgressPhase(base::ProgressPhase phase, int target) {
    // The caption is built before the hop to the window's thread. " (target 1)" is appended only
    // when there is a phase and the target is 1.
    QString caption = base::phaseCaption(phase);
    if (phase != base::ProgressPhase::none && target == 1) caption += " (target 1)";
    onUiThread([&] {
        progressPhase_->setText(caption);
        // An empty caption hides the label, so the phase line takes no space when there is nothing
        // to show.
        progressPhase_->setVisible(!caption.isEmpty());
    });
}

void MainWindow::setItems(Control list, const std::vector<std::string>& items) {
    onUiThread([&] {
        QStringList texts;
        // Each item is converted once, and the whole list is then replaced.
        for (const std::string& item : items) texts << fromCp1252(item);
        if (list == Control::productList) {
            productList_->clear();
            productList_->addItems(texts);
            // A current row of -1 after the refill means nothing is preselected, so selectedIndex
            // reports -1 until a choice is made. Controls other than the two lists are ignored.
            productList_->setCurrentRow(-1);
        } else if (list == Control::countryList) {
            countryList_->clear();
            countryList_->addItems(texts);
            countryList_->setCurrentIndex(-1);
        }
    });
}

void MainWindow::setSelectedIndex(Control list, int index) {
    onUiThread([&] {
        if (list == Control::productList) {
            productList_->setCurrentRow(index);
            // Moving the current row to -1 may still leave an item selected. Clearing the
            // selection keeps selectedIndex at -1 to match.
            if (index < 0) productList_->clearSelection();
        } else if (list == Control::countryList) {
            countryList_->setCurrentIndex(index);
        }
    });
}

int MainWindow::selectedIndex(Control list) {
    int result = -1;
    onUiThread([&] {
        if (list == Control::productList) {
            // The product list counts as unselected when no item is selected, even if a current
            // row remains. This matches how setSelectedIndex clears it.
            result = productList_->selectedItems().isEmpty() ? -1 : productList_->currentRow();
        } else if (list == Control::countryList) {
            result = countryList_->currentIndex();
        }
    });
    return result;
}

void MainWindow::appendLog(const std::string& entry) {
    onUiThread([&] {
        // The entry is split into lines once. logLines_ keeps the raw CP1252 lines, while the
        // widget gets them converted and joined with LF as one appended block.
        const std::vector<std::string> lines = app::splitLogEntry(entry);
        QStringList texts;
        for (const std::string& line : lines) texts << fromCp1252(line);
        logLines_.insert(logLines_.end(), lines.begin(), lines.end());
        log_->appendPlainText(texts.join('\n'));
    });
}

void MainWindow::clearLog() {
    onUiThread([&] {
        // Both are cleared together, so logLines() always matches what the log widget shows.
        logLines_.clear();
        log_->clear();
    });
}

std::vector<std::string> MainWindow::logLines() {
    std::vector<std::string> result;
    // The copy is made inside the lambda, so the caller owns its vector.
    onUiThread([&] { result = logLines_; });
    return result;
}

void MainWindow::clearRows() {
    onUiThread([&] {
        // clearContents deletes the items, and setRowCount(0) removes the rows, so the next addRow
        // starts again at row 0.
        firmwareList_->clearContents();
        firmwareList_->setRowCount(0);
    });
}

void MainWindow::addRow(const app::ListRow& row) {
    onUiThread([&] {
        // Each row is appended after the last one, so rows keep the order of the addRow calls.
        const int index = firmwareList_->rowCount();
        firmwareList_->insertRow(index);
        // Icon 0 gets the folder icon, and any other value gets the firmware icon.
        auto* caption =
            new QTableWidgetItem(row.icon == 0 ? folderIcon() : firmwareIcon(), fromCp1252(row.caption));
        firmwareList_->setItem(index, 0, caption);
        // Only the first sub-item is shown, in column 1. For {"48213", "0"}, the table shows 48213
        // and drops "0".
        if (!row.subItems.empty())
            firmwareList_->setItem(index, 1, new QTableWidgetItem(fromCp1252(row.subItems[0])));
    });
}

int MainWindow::selectedRow() {
    int result = -1;
    onUiThread([&] {
        // When several rows are selected, the first one reported by the selection model is used.
        // With none selected, the result is -1.
        const QModelIndexList rows = firmwareList_->selectionModel()->selectedRows();
        result = rows.isEmpty() ? -1 : rows.front().row();
    });
    return result;
}

void MainWindow::setColumnWidths(int versionWidth, int sizeWidth) {
    onUiThread([&] {
        firmwareList_->setColumnWidth(0, versionWidth);
        firmwareList_->setColumnWidth(1, sizeWidth);
    });
}

std::optional<std::string> MainWindow::askOpenFile(const std::string& filter) {
    // The dialog opens with no caption and no start folder. A cancelled dialog yields nullopt
    // through chosenPath.
    return chosenPath(QFileDialog::getOpenFileName(this, {}, {}, qtFilter(filter)));
}

std::optional<std::string> MainWindow::askSaveFile(const std::string& filter,
                                                   const std::string& suggestedName) {
    // The suggested name is passed as the dialog's start path, so it appears as the proposed file
    // name.
    return chosenPath(QFileDialog::getSaveFileName(this, {}, fromCp1252(suggestedName), qtFilter(filter)));
}

void MainWindow::refresh() {
    // update() only schedules a repaint. The painting happens later in the event loop.
    onUiThread([&] { update(); });
}

void MainWindow::processEvents() {
    onUiThread([] { QCoreApplication::processEvents(); });
}

void MainWindow::popupMenu(Control menu) {
    onUiThread([&] {
        // Only the operator popup is handled. Other menu controls return at once.
        if (menu != Control::operatorPopup) return;
        // With the operator button shown, the menu opens under the button's lower-left corner.
        // Otherwise it opens at the mouse cursor.
        const QPoint at = operatorButton_->isVisible()
                              ? operatorButton_->mapToGlobal(QPoint(0, operatorButton_->height()))
                              : QCursor::pos();
        operatorMenu_->popup(at);
    });
}

}  // namespace ui
