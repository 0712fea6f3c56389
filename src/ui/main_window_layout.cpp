// The main window's layout: every control with its object name, place and caption, the five dialog panels,
// the two menus and the two timers, each wired to its handler.
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include "app/control_names.h"
#include "arvex/config.h"
#include "ui/artwork.h"
#include "ui/dialog_panel.h"
#include "ui/lamp.h"
#include "ui/main_window.h"
#include "ui/typing_limit.h"
#include "ui/widget_style.h"

namespace ui {

using app::Control;
using app::WindowEvents;

namespace {

// Builds a read-only message block for a dialog panel: no frame, no scroll bars, no focus and a
// transparent viewport, so the panel's own background shows through the text.
QPlainTextEdit* makeTextBox(QWidget* parent, const QString& name, QRect geometry, const QString& text) {
    auto* box = new QPlainTextEdit(text, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setFont(textBoxFont());
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->viewport()->setAutoFillBackground(false);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

// The label starts vertically centred and left-aligned; callers that need text at the top pass
// their own alignment or set it afterwards.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    return label;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("KTRF");
    // The title starts with a space, followed by the program version from the build configuration.
    setWindowTitle(QString(" ZEK Updater v") + arvex::config::kProgramVersion);
    // A tool window's look (title and close box only, fixed size) while keeping a task-bar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(windowFont());

    // Outline of the client area, under the main panel.
    auto* sContour = new QFrame(this);
    // Created before the main panel, so as the older sibling it stays beneath it in the stacking
    // order.
    sContour->setObjectName("sContour");
    sContour->setFrameStyle(QFrame::Box | QFrame::Plain);
    sContour->setStyleSheet(
        "QFrame#sContour { border: 1px solid rgb(128,128,128); background: transparent; }");
    sContour->setGeometry(0, 0, app::kClientWidth, app::kClientHeight);

    // The order matters for stacking: the dialog panels are built after the main panel, so they
    // lie above it, and the menus must exist before any right-click on the log uses logMenu_.
    buildMainPanel();
    buildUpdatePanel();
    buildRegistrationPanels();
    buildFirmwarePanel();
    buildMenus();
    buildTimers();

    setFixedSize(app::kClientWidth, app::kClientHeight);
    // Centres the client rectangle on the primary screen's free area: an area centred at (960,
    // 520) and a client centred at (333, 188) give a top-left corner of (627, 332). With no
    // primary screen, the system places the window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void MainWindow::buildMainPanel() {
    mainPanel_ = new QFrame(this);
    mainPanel_->setObjectName("gPanel");
    mainPanel_->setGeometry(0, 0, 668, 378);
    // The main panel is a fixed 668×378 block at the origin and holds every control that is not
    // inside a dialog panel.
    paintBackground(mainPanel_, QColor(203, 223, 248));
    remember(Control::mainPanel, mainPanel_);

    auto* imageBack = new QLabel(mainPanel_);
    imageBack->setObjectName("ImageBack");
    // The background label is the panel's first child, so every later control paints over it;
    // scaled contents stretch the picture to the whole panel.
    imageBack->setGeometry(mainPanel_->rect());
    imageBack->setScaledContents(true);
    imageBack->setPixmap(backgroundPicture(mainPanel_->size()));

    auto* image2 = new QLabel(mainPanel_);
    image2->setObjectName("Image2");
    image2->setGeometry(525, 1, 140, 51);
    image2->setPixmap(logoPicture(image2->size()));

    QLabel* label8 = makeLabel(mainPanel_, "Label8", "Products Available", {10, 11, 209, 18});
    // Overrides makeLabel's vertical centring so the heading sits on the list's top edge.
    label8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = label8->font();
    bold.setBold(true);
    label8->setFont(bold);

    productList_ = new QListWidget(mainPanel_);
    productList_->setObjectName("lbProducts");
    productList_->setGeometry(8, 27, 211, 111);
    productList_->setFont(fixedFont(12));
    productList_->setUniformItemSizes(true);
    productList_->setSelectionMode(QAbstractItemView::SingleSelection);
    productList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The product list starts disabled; remember() registers it under its Control so that the
    // window logic can enable it and fill it through View calls.
    productList_->setEnabled(false);
    remember(Control::productList, productList_);
    // Reports the clicked row straight to the events, without going through call(); events_ stays
    // null until start(), so any click before that is dropped.
    connect(productList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (events_ != nullptr) events_->onProductChosen(productList_->row(item));
    });

    addButton(mainPanel_, Control::reconnectButton, "btConnect", "Reconnect", {233, 27, 92, 35},
              &WindowEvents::onReconnect);
    // The operator button covers the right edge of Reconnect (x 306 to 325, where Reconnect ends
    // at 325). Because it is created later it paints on top when shown, but it starts hidden.
    operatorButton_ = addButton(mainPanel_, Control::operatorButton, "btOps", ">", {306, 27, 19, 35},
                                &WindowEvents::onOperatorButton);
    operatorButton_->hide();
    addButton(mainPanel_, Control::updateButton, "btUpdate", "Update", {233, 66, 92, 35},
              &WindowEvents::onUpdate)
        ->setEnabled(false);
    addButton(mainPanel_, Control::factoryButton, "btFactory", "Factory Settings", {233, 104, 92, 35},
              &WindowEvents::onFactorySettings)
        ->setEnabled(false);

    auto* bevel3 = new QFrame(mainPanel_);
    bevel3->setObjectName("Bevel3");
    bevel3->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    bevel3->setGeometry(336, 22, 2, 115);

    struct IdentityField {
        Control control;
        const char* name;
        const char* caption;
        int top;
        int maxLength;
    };
    // The rows step down by 21 px. maxLength is the typing limit handed to limitTyping for each
    // field.
    const IdentityField fields[] = {
        {Control::productField, "textBox_PID1", "Product: ", 13, 6},
        {Control::serialField, "textBox_Serial1", "Serial: ", 34, 10},
        {Control::programmingDateField, "textBox_Date1", "Prog. date: ", 55, 32},
        {Control::resellerField, "textBox_Reseller1", "Reseller:", 76, 64},
        {Control::hardwareVersionField, "textBox_hwversion", "Hw version:", 97, 64},
        {Control::firmwareVersionField, "textBox_fwversion", "Fw version:", 118, 64},
    };
    for (const IdentityField& field : fields) {
        // Each caption's object name is the field's name plus "Caption", for example
        // "textBox_PID1Caption". The captions are right-aligned so they end at x 416, just left of
        // the fields at 419.
        makeLabel(mainPanel_, QString(field.name) + "Caption", field.caption, {344, field.top, 72, 19},
                  Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(mainPanel_);
        edit->setObjectName(field.name);
        edit->setGeometry(419, field.top, 109, 19);
        // The identity fields start read-only.
        edit->setReadOnly(true);
        limitTyping(edit, field.maxLength);
        edit->setTextMargins(1, 0, 1, 0);
        remember(field.control, edit);
    }

    // Starts empty and is registered so that the logic can fill in the version text later.
    QLabel* versionCaption =
        makeLabel(mainPanel_, "lbVersion", "", {546, 41, 111, 18}, Qt::AlignRight | Qt::AlignVCenter);
    remember(Control::versionCaption, versionCaption);

    QLabel* panel8 = makeLabel(mainPanel_, "Panel8", "Status", {546, 59, 111, 16}, Qt::AlignCenter);
    paintBackground(panel8, QColor(115, 177, 247));
    QPalette white = panel8->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    panel8->setPalette(white);
    // Events for the "Status" heading pass through MainWindow::eventFilter before they reach the
    // label.
    panel8->installEventFilter(this);

    auto* shape1 = new QFrame(mainPanel_);
    shape1->setObjectName("Shape1");
    shape1->setGeometry(546, 74, 111, 60);
    shape1->setStyleSheet("QFrame#Shape1 { border: 1px solid rgb(201,235,252); background: transparent; }");

    // The status box, the busy lamp and the progress bar lie inside the frame Shape1 (546..657 ×
    // 74..134).
    statusPanel_ = makeLabel(mainPanel_, "lConnected", "", {555, 82, 77, 25}, Qt::AlignCenter);
    statusPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    paintBackground(statusPanel_, QColor(209, 209, 209));
    // The state stays readable while the main panel is disabled (under a dialog panel, or blocked).
    QPalette readable = statusPanel_->palette();
    readable.setColor(QPalette::Disabled, QPalette::WindowText,
                      readable.color(QPalette::Active, QPalette::WindowText));
    statusPanel_->setPalette(readable);
    remember(Control::statusPanel, statusPanel_);

    busyLamp_ = new Lamp(mainPanel_);
    busyLamp_->setObjectName("sBussy");
    busyLamp_->setGeometry(638, 82, 12, 25);
    remember(Control::busyLamp, busyLamp_);

    progressBar_ = new QProgressBar(mainPanel_);
    progressBar_->setObjectName("ProgressBar");
    progressBar_->setGeometry(555, 114, 94, 14);
    // The range starts at 0..100 and the bar starts hidden; it is registered so that the logic can
    // show it.
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    // The bar runs under the "Updating firmware" panel, while the main panel is disabled: keep its colour.
    QPalette running = progressBar_->palette();
    running.setColor(QPalette::Disabled, QPalette::Highlight,
                     running.color(QPalette::Active, QPalette::Highlight));
    progressBar_->setPalette(running);
    progressBar_->hide();
    remember(Control::progressBar, progressBar_);

    // What the bar measures (the download, the erase, the programming): the bar restarts with each phase.
    progressPhase_ = makeLabel(mainPanel_, "lbProgressPhase", "", {546, 134, 111, 14}, Qt::AlignCenter);
    QFont small = progressPhase_->font();
    // A 10 px font keeps the phase name inside the label's 14 px height.
    small.setPixelSize(10);
    progressPhase_->setFont(small);
    QPalette phaseText = progressPhase_->palette();  // readable under a dialog panel too
    phaseText.setColor(QPalette::Disabled, QPalette::WindowText,
                       phaseText.color(QPalette::Active, QPalette::WindowText));
    progressPhase_->setPalette(phaseText);
    progressPhase_->hide();

    log_ = new QPlainTextEdit(mainPanel_);
    log_->setObjectName("Log");
    log_->setGeometry(8, 148, 649, 221);
    log_->setReadOnly(true);
    log_->setFont(fixedFont(11));
    // Lines are never wrapped, and both scroll bars stay on so that long log entries stay on one
    // line.
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { logMenu_->popup(log_->mapToGlobal(at)); });
}

void MainWindow::buildUpdatePanel() {
    DialogPanel* panel = addDialogPanel(Control::updatingDialog, {336, 184}, "Panel6", "Updating firmware",
                                        "pUpdateClose", &WindowEvents::onUpdatingOk);
    makeTextBox(panel, "mmUpdateMsg", {24, 40, 290, 81},
                "Upgrading in progress.\nPlease, do not disconnect the device until \nfinished.");
    // The Ok button and the close box both lead to onUpdatingOk, and both start disabled. The Ok
    // button has no Control, so it is not registered with remember().
    addButton(panel, std::nullopt, "Button1", "Ok", {24, 134, 75, 25}, &WindowEvents::onUpdatingOk)
        ->setEnabled(false);
    panel->closeBox()->setEnabled(false);
}

void MainWindow::buildRegistrationPanels() {
    DialogPanel* reg = addDialogPanel(Control::registrationDialog, {335, 224}, "Panel7", "Register", "Panel9",
                                      &WindowEvents::onCancelRegistration);
    QLabel* note = makeLabel(reg, "lbRegNote",
                             "This is the first time with this product. Please fill data for register.",
                             {24, 35, 301, 35}, Qt::AlignLeft | Qt::AlignTop);
    note->setWordWrap(true);

    struct Field {
        Control control;
        const char* labelName;
        const char* caption;
        const char* name;
        int labelTop, top, maxLength;
    };
    const Field fields[] = {
        {Control::registrationName, "Label5", "Name:", "edRegName", 80, 78, 64},
        {Control::registrationEmail, "Label6", "e-Mail:", "edRegeMail", 105, 103, 64},
        {Control::registrationPassword, "Label7", "Password:", "edRegPassword", 130, 128, 32},
    };
    // Chains the tab order name, e-mail, password, then on to country, Send and Cancel; each edit
    // is linked to the one before it.
    QWidget* previous = nullptr;
    for (const Field& field : fields) {
        makeLabel(reg, field.labelName, field.caption, {24, field.labelTop, 90, 15},
                  Qt::AlignLeft | Qt::AlignTop);
        auto* edit = new QLineEdit(reg);
        edit->setObjectName(field.name);
        edit->setGeometry(119, field.top, 186, 19);
        limitTyping(edit, field.maxLength);
        // Someone beside the technician may see the screen: the password shows as dots.
        if (field.control == Control::registrationPassword) edit->setEchoMode(QLineEdit::Password);
        remember(field.control, edit);
        if (previous != nullptr) setTabOrder(previous, edit);
        previous = edit;
    }
    makeLabel(reg, "Label11", "Country:", {24, 154, 90, 15}, Qt::AlignLeft | Qt::AlignTop);
    countryList_ = new QComboBox(reg);
    countryList_->setObjectName("cbCountries");
    countryList_->setGeometry(119, 154, 186, 21);
    countryList_->setEditable(false);
    countryList_->setMaxVisibleItems(16);
    remember(Control::countryList, countryList_);
    // previous is the password field here, because the field list is never empty.
    setTabOrder(previous, countryList_);
    QPushButton* send = addButton(reg, std::nullopt, "btSendReg", "Send", {24, 188, 75, 25},
                                  &WindowEvents::onSendRegistration);
    QPushButton* cancel = addButton(reg, std::nullopt, "btRegCancel", "Cancel", {119, 188, 75, 25},
                                    &WindowEvents::onCancelRegistration);
    setTabOrder(countryList_, send);
    setTabOrder(send, cancel);

    DialogPanel* ok = addDialogPanel(Control::registrationDoneDialog, {336, 184}, "Panel5", "Registered",
                                     "Panel4", &WindowEvents::onRegistrationDoneOk);
    // The message blocks of the result panels are registered so that the logic can replace their
    // default texts; the history block starts empty.
    remember(Control::registrationDoneText,
             makeTextBox(ok, "mmRegOkMsg", {24, 49, 273, 81}, "Product successfully registered."));
    addButton(ok, std::nullopt, "btRegOKOK", "Ok", {24, 144, 75, 25}, &WindowEvents::onRegistrationDoneOk);

    DialogPanel* fault = addDialogPanel(Control::registrationFaultDialog, {336, 184}, "Panel10",
                                        "Register error", "Panel11", &WindowEvents::onRegistrationFaultOk);
    remember(Control::registrationFaultText,
             makeTextBox(fault, "mmRegFaultMsg", {24, 47, 281, 81},
                         "Error, Username already registered.\nPlease try again."));
    addButton(fault, std::nullopt, "Button4", "Ok", {24, 144, 75, 25}, &WindowEvents::onRegistrationFaultOk);

    DialogPanel* history = addDialogPanel(Control::historyDialog, {417, 303}, "pnHistoryTitle", "History",
                                          "pnHistoryClose", &WindowEvents::onHistoryOk);
    remember(Control::historyText, makeTextBox(history, "mmHistory", {16, 40, 385, 212}, ""));
    addButton(history, std::nullopt, "btHistoryOk", "Ok", {16, 264, 75, 25}, &WindowEvents::onHistoryOk);
}

void MainWindow::buildFirmwarePanel() {
    DialogPanel* panel = addDialogPanel(Control::firmwareDialog, {417, 303}, "MoveDialog", "Update",
                                        "Panel12", &WindowEvents::onCancelFirmwareDialog);
    // The firmware panel's close box is the control the logic addresses as the dialog's title.
    remember(Control::firmwareDialogTitle, panel->closeBox());
    QLabel* label9 = makeLabel(panel, "Label9",
                               "Please select the firmware that you want to write to device and click Update",
                               {17, 32, 380, 27}, Qt::AlignLeft | Qt::AlignTop);
    label9->setWordWrap(true);

    auto* path = new QLineEdit(panel);
    path->setObjectName("txBrowserPath");
    path->setGeometry(17, 54, 380, 19);
    path->setReadOnly(true);
    limitTyping(path, 64);
    remember(Control::catalogueFolderPath, path);

    // The table starts with no rows and two columns, Version and Size; the logic adds rows through
    // the View.
    firmwareList_ = new QTableWidget(0, 2, panel);
    firmwareList_->setObjectName("lvListFW");
    firmwareList_->setGeometry(17, 79, 380, 181);
    firmwareList_->setHorizontalHeaderLabels({"Version", "Size"});
    firmwareList_->setShowGrid(true);
    firmwareList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    firmwareList_->setSelectionMode(QAbstractItemView::SingleSelection);
    firmwareList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    firmwareList_->setSortingEnabled(false);
    firmwareList_->setIconSize({16, 16});
    firmwareList_->setWordWrap(false);
    firmwareList_->verticalHeader()->hide();
    firmwareList_->verticalHeader()->setDefaultSectionSize(18);
    firmwareList_->horizontalHeader()->setSectionsClickable(false);
    firmwareList_->horizontalHeader()->setMinimumSectionSize(50);
    // Version is 200 px wide and Size stretches over the rest of the 380 px table; no column can
    // shrink below 50 px.
    firmwareList_->horizontalHeader()->setStretchLastSection(true);
    firmwareList_->setColumnWidth(0, 200);
    QPalette keepSelection = firmwareList_->palette();
    // The inactive colours copy the active ones, so the chosen row stays visibly highlighted after
    // focus moves to a button.
    keepSelection.setColor(QPalette::Inactive, QPalette::Highlight,
                           keepSelection.color(QPalette::Active, QPalette::Highlight));
    keepSelection.setColor(QPalette::Inactive, QPalette::HighlightedText,
                           keepSelection.color(QPalette::Active, QPalette::HighlightedText));
    firmwareList_->setPalette(keepSelection);
    remember(Control::firmwareList, firmwareList_);
    // A change of selection goes straight to the events with `true`, skipping call(); as with the
    // product list, nothing is sent before start().
    connect(firmwareList_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (events_ != nullptr) events_->onFirmwareSelectionChange(true);
    });
    connect(firmwareList_, &QTableWidget::cellDoubleClicked, this,
            [this] { call(&WindowEvents::onFirmwareDoubleClick); });

    addButton(panel, Control::selectFirmwareButton, "btSelectFirmware", "Update firmware", {17, 268, 120, 25},
              &WindowEvents::onSelectFirmware);
    addButton(panel, Control::firmwareCancelButton, "Button3", "Cancel", {313, 268, 84, 25},
              &WindowEvents::onCancelFirmwareDialog);
}

void MainWindow::buildMenus() {
    operatorMenu_ = new QMenu(this);
    operatorMenu_->setObjectName("pmOps");
    // Only the entries stored in actions_ can be reached by the logic through action(); the others
    // only run their handlers.
    actions_[Control::readDataEntry] =
        addMenuEntry(operatorMenu_, "Read1", "Read data", &WindowEvents::onReadData);
    actions_[Control::loadFirmwareEntry] =
        addMenuEntry(operatorMenu_, "Loadfirmware1", "Load firmware...", &WindowEvents::onLoadFirmware);
    // "Load firmware..." exists from the start but stays hidden until the logic shows it.
    actions_[Control::loadFirmwareEntry]->setVisible(false);
    actions_[Control::virtualModeEntry] = addMenuEntry(operatorMenu_, "ckVirtualDeviceMode", "Virtual mode",
                                                       &WindowEvents::onVirtualModeToggle, true);

    QMenu* setSerial = operatorMenu_->addMenu("Virtual Device");
    setSerial->setObjectName("SetSerial1");
    addMenuEntry(setSerial, "Real1", "Real", &WindowEvents::onRealDevice);
    setSerial->addSeparator()->setObjectName("N1");
    // A disabled entry serves as a heading in the submenu, so it can never be triggered. The
    // entries below it are not checkable.
    QAction* heading = setSerial->addAction("Virtual");
    heading->setObjectName("Virtual1");
    heading->setEnabled(false);
    addMenuEntry(setSerial, "Blacklist1", "AK01", &WindowEvents::onVirtualAk01);
    addMenuEntry(setSerial, "OK1", "AK02", &WindowEvents::onVirtualAk02);
    addMenuEntry(setSerial, "Error1", "AK03", &WindowEvents::onVirtualAk03);
    addMenuEntry(setSerial, "Otro1", "VIRA", &WindowEvents::onVirtualVira);

    QMenu* serverMode = operatorMenu_->addMenu("Server mode");
    serverMode->setObjectName("pmiServerMode");
    actions_[Control::serverDebugEntry] =
        addMenuEntry(serverMode, "Debug1", "Debug", &WindowEvents::onServerDebugToggle, true);
    actions_[Control::cryptEntry] =
        addMenuEntry(serverMode, "ckCrypt1", "Crypt", &WindowEvents::onCryptToggle, true);

    QMenu* fields = operatorMenu_->addMenu("Fields");
    fields->setObjectName("Campos1");
    actions_[Control::editableFieldsEntry] =
        addMenuEntry(fields, "ckEditFields", "Editable", &WindowEvents::onEditableFieldsToggle, true);
    addMenuEntry(fields, "Establecer1", "Set", &WindowEvents::onSetFields);

    actions_[Control::debugModeEntry] =
        addMenuEntry(operatorMenu_, "Mododebug1", "Debug mode", &WindowEvents::onDebugModeToggle, true);
    // Separates the operator settings above from the backup and history entries below.
    operatorMenu_->addSeparator()->setObjectName("nWorkshop");
    actions_[Control::backupEntry] = addMenuEntry(operatorMenu_, "ckBackup", "Backup before programming",
                                                  &WindowEvents::onBackupToggle, true);
    addMenuEntry(operatorMenu_, "miRestoreBackup", "Restore backup...", &WindowEvents::onRestoreBackup);
    addMenuEntry(operatorMenu_, "miHistory", "History...", &WindowEvents::onShowHistory);

    logMenu_ = new QMenu(this);
    logMenu_->setObjectName("pmLog");
    addMenuEntry(logMenu_, "pmiSaveLog", "Save to disk...", &WindowEvents::onSaveLog);
    addMenuEntry(logMenu_, "Clear1", "Clear", &WindowEvents::onClearLog);
}

void MainWindow::buildTimers() {
    auto* connectTimer = new QTimer(this);
    connectTimer->setObjectName("tmConnect");
    // The connection timer is built with a 600 ms interval but is not started here.
    connectTimer->setInterval(600);
    connect(connectTimer, &QTimer::timeout, this, [this] { call(&WindowEvents::onConnectTimer); });
    timers_[Control::connectTimer] = connectTimer;

    auto* statusTimer = new QTimer(this);
    statusTimer->setObjectName("tmUpdateStatus");
    statusTimer->setInterval(500);
    connect(statusTimer, &QTimer::timeout, this, [this] { call(&WindowEvents::onStatusTimer); });
    timers_[Control::statusTimer] = statusTimer;
    // Only the status timer runs from construction onwards, with a tick every 500 ms.
    statusTimer->start();
}

// The panel is created with the window as its parent, so it covers the main panel, and it is
// registered under `control` so that the logic can show it and hide it.
DialogPanel* MainWindow::addDialogPanel(Control control, QSize size, const QString& titleName,
                                        const QString& caption, const QString& closeName,
                                        Handler closeHandler) {
    auto* panel = new DialogPanel(this, app::controlName(control), size, titleName, caption, closeName);
    remember(control, panel);
    TitleBar* bar = panel->titleBar();
    bar->onPress = [this](QMouseEvent* event) {
        // Press, move and release forward title-bar positions, in the title bar's own coordinates,
        // to the shared drag_ tracker; only the left button counts as a press or a release.
        const QPoint at = event->position().toPoint();
        drag_.mouseDown(event->button() == Qt::LeftButton, at.x(), at.y());
    };
    bar->onMove = [this, panel](QMouseEvent* event) {
        const QPoint at = event->position().toPoint();
        const QSize outer = frameGeometry().size();
        // The tracker gets the pointer, the panel's place and size, and the window's outer size,
        // and it returns a new top-left only when the panel should move.
        if (const auto moved =
                drag_.mouseMove(at.x(), at.y(), {panel->x(), panel->y()}, {panel->width(), panel->height()},
                                {outer.width(), outer.height()})) {
            panel->move(moved->left, moved->top);
        }
        // The whole window is repainted on every move event, even when the panel stayed where it
        // was.
        update();
    };
    bar->onRelease = [this](QMouseEvent* event) {
        const QPoint at = event->position().toPoint();
        drag_.mouseUp(event->button() == Qt::LeftButton, at.x(), at.y());
    };
    // The close box runs the same handler as the panel's own Ok or Cancel button.
    panel->closeBox()->onClick = [this, closeHandler] { call(closeHandler); };
    return panel;
}

QPushButton* MainWindow::addButton(QWidget* parent, std::optional<Control> control, const QString& name,
                                   const QString& caption, QRect geometry, Handler handler) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Only buttons with a Control are registered; the others can be reached only through their
    // click handler.
    if (control) remember(*control, button);
    // The handler is captured by value, and every click goes through call().
    connect(button, &QPushButton::clicked, this, [this, handler] { call(handler); });
    return button;
}

QAction* MainWindow::addMenuEntry(QMenu* menu, const QString& name, const QString& caption, Handler handler,
                                  bool ticked) {
    QAction* entry = menu->addAction(caption);
    entry->setObjectName(name);
    // ticks_ tracks only checkable entries, and each starts unticked.
    if (ticked) {
        entry->setCheckable(true);
        ticks_[entry] = false;
    }
    connect(entry, &QAction::triggered, this, [this, entry, handler] {
        // The handlers set and clear the ticks themselves: undo Qt's own toggle first.
        if (const auto tick = ticks_.find(entry); tick != ticks_.end()) entry->setChecked(tick->second);
        call(handler);
    });
    return entry;
}

}  // namespace ui
