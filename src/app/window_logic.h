// The window logic of the updater: the device session, the programming flow, the operator menu and the
// server-facing dialogs, driving the window through app::View.
//
// Threads: the handlers run on the UI thread; the bootloader delivers its events on its worker thread, so
// the event reactions (the server login and the operations nested in them included) run there and reach the
// window through the View, which applies each change on the UI thread and returns once it is applied. The
// UI thread never waits for the worker: the timers and buttons only look at operationRunning() and leave the
// box alone while it is true. No lock is held across a View call.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/firmware_container.h"
#include "app/firmware_match.h"
#include "app/message_index.h"
#include "app/road_outcome.h"
#include "app/shell_events.h"
#include "app/update_account.h"
#include "app/view.h"
#include "app/workshop_records.h"
#include "base/progress_phase.h"
#include "server/progress_sink.h"
#include "server/server_client.h"

namespace bootloader {
class BootLoader;
}

namespace app {

// Pauses of the flows; tests shorten them.
struct LogicSettings {
    std::chrono::milliseconds afterProgramming{3000};  // before the connection is dropped
    std::chrono::milliseconds afterBlacklist{3000};    // the blocked look stays before the login returns
    std::chrono::milliseconds animationStep{5};        // progress animation at the end of programming
    std::chrono::milliseconds animationHold{100};
};

// Colours of the status panel and the busy lamp.
inline constexpr Rgb kDisconnectedColour{209, 209, 209};
inline constexpr Rgb kConnectedColour{140, 255, 140};
inline constexpr Rgb kBlockedColour{255, 176, 176};
inline constexpr Rgb kLampIdle{255, 255, 255};
inline constexpr Rgb kLampBusy{255, 0, 0};

// Results of programImageFile.
enum class ProgramImageResult : std::int32_t {
    started = 0,
    noPath = 17,
    openFailed = 18,
    noReader = 19,
    targetRefused = 20,
    hexFailed = 21,
    targetRefusedAfterLoad = 22,
    notStarted = 23,
    refused = 24,       // loaded, but it must not be programmed (no data for this box, records left behind)
    backupFailed = 25,  // the backup before the erase failed: nothing was erased
};

// What the window does with firmware that is not for the box (app/firmware_match.h): the window warns and
// programs the operator's choice; arvex-cli refuses it unless forced.
enum class MismatchPolicy { warn, refuse };

// The bar positions of the animation at the end of programming: from, from + 5, ... while not above 100.
std::vector<int> progressAnimationSteps(int from);

class WindowLogic : public ShellEvents {
public:
    // Becomes the bootloader's event receiver. Destroy it only while no operation runs.
    WindowLogic(View& view, bootloader::BootLoader& bootLoader, LogicSettings settings = {});
    ~WindowLogic() override;
    WindowLogic(const WindowLogic&) = delete;
    WindowLogic& operator=(const WindowLogic&) = delete;

    // Start-up duties, run by the create handler (onWindowCreated) at their places in its order.
    void setServerDefaults(View& view) override;
    void setDisconnected(View& view) override;
    void configureBootloader(View& view) override;

    // A support server other than the configured one; applied with the server defaults at start-up.
    void setServerEndpoint(std::string host, std::int32_t port);

    // --- device session
    void setConnected(bool connected);
    [[nodiscard]] bool ensureDeviceOpen();
    bool operationRunning();
    void noteOtherBoxes();
    void readIdentity();
    void onBootLoaderEvent(std::int32_t kind, std::int32_t code, std::int32_t operation,
                           const std::string& text, std::int32_t extra);
    void showIdentity();
    void commonEventEnd();
    void onReconnect() override;
    void onConnectTimer() override;
    void onStatusTimer() override;

    // --- programming
    [[nodiscard]] ContainerResult programContainer(const std::string& text);
    // Starts the next image the container left pending; started when none is left.
    [[nodiscard]] ProgramImageResult programNextImage();
    ProgramImageResult programImageFile(int index, const std::string& path);
    void onLoadFirmware() override;
    void onFactorySettings() override;
    void onUpdatingOk() override;

    // --- the firmware's match with the box and the account of a programming (programming_account.cpp)
    void setMismatchPolicy(MismatchPolicy policy) { mismatchPolicy_ = policy; }
    // The last programming's account: open (outcome failed, no version after) while it runs, done once the
    // box was read back after the reconnection. None before the first programming.
    [[nodiscard]] std::optional<UpdateAccount> lastAccount() const;
    // A programming has started to write the box and has not finished it: the box is partly programmed.
    [[nodiscard]] bool boxPartlyProgrammed() const { return partlyProgrammed_; }

    // --- operator menu
    void onStatusCaptionGesture(bool rightButton, bool ctrlHeld) override;
    void onOperatorButton() override;
    void onReadData() override {
        if (!downloadRunning_) readIdentity();
    }
    void onVirtualModeToggle() override;
    void onRealDevice() override;
    void onVirtualAk01() override { enterVirtualPreset(); }
    void onVirtualAk02() override { enterVirtualPreset(); }
    void onVirtualAk03() override { enterVirtualPreset(); }
    void onVirtualVira() override { enterVirtualPreset(); }
    void onServerDebugToggle() override;
    void onCryptToggle() override;
    void onEditableFieldsToggle() override {}
    void onSetFields() override {}
    void onDebugModeToggle() override;
    void onBackupToggle() override;
    void onRestoreBackup() override;
    void onShowHistory() override;
    void onHistoryOk() override;

    // --- server login, registration
    void loginToServer();
    void onSendRegistration() override;
    void onCancelRegistration() override;
    void onRegistrationDoneOk() override;
    void onRegistrationFaultOk() override;

    // --- firmware catalogue
    void onUpdate() override;
    void onFirmwareSelectionChange(bool selectionStateChanged) override;
    void onFirmwareDoubleClick() override;
    void onSelectFirmware() override;
    void onCancelFirmwareDialog() override;
    void clearFirmwareList();
    // The part of Update after the FILELIST exchange: the answer read into the list and the dialog shown.
    void showFileList(const std::string& answer);

    // --- state, for the window and for tests
    [[nodiscard]] bool deviceConnected() const { return deviceConnected_; }
    bool loginPending() const { return loginPending_; }
    [[nodiscard]] bool eventsEnabled() const { return eventsEnabled_; }
    bool debugMode() const { return debugMode_; }
    [[nodiscard]] std::uint8_t savedOptions() const { return savedOptions_; }
    std::int32_t pendingImages() const { return pendingImages_; }
    [[nodiscard]] std::int32_t containerKind() const { return containerKind_; }
    bool operatorButtonShown() const { return operatorButtonShown_; }
    [[nodiscard]] bool virtualMode() const { return virtualMode_; }
    bool serverDebugTicked() const { return serverDebugTicked_; }
    [[nodiscard]] bool cryptTicked() const { return cryptTicked_; }
    bool downloadRunning() const { return downloadRunning_; }
    // The records of the catalogue list's rows, in row order.
    std::size_t firmwareRowCount() const { return rows_.size(); }
    const server::FileInfo& firmwareRow(std::size_t row) const { return *rows_.at(row); }
    // This window's connection to the support server (used by one thread at a time, as the flows run).
    server::ServerClient& serverClient() { return server_; }
    // The backup switch, the backups' folder and the history of programming runs.
    WorkshopRecords& workshop() { return workshop_; }

private:
    void setStatus(Rgb colour, const std::string& caption);
    void enterVirtualPreset();
    void completeProgramming();
    void animateProgressToEnd();
    // The bar's phase; the view hears of a change only (progress_bar.cpp).
    void setBarPhase(base::ProgressPhase phase, int target);
    // The status timer's look at the box's progress: the erase and the programming move the bar.
    void followBoxProgress();
    // The catalogue dialog's download handlers: the bar by bytes, as the download phase.
    server::ProgressSink downloadProgressSink();
    void setFirmwareDialogBusy(bool busy);
    [[nodiscard]] int addFileToList(std::unique_ptr<server::FileInfo> entry);
    bool optionsUpdate(std::uint8_t set, std::uint8_t clear);
    void restoreSavedOptions();
    // An operation runs, or a download does (its progress handlers run the message loop).
    [[nodiscard]] bool boxBusy();
    // Writes the last failure's line again after the log has been cleared, until another operation starts.
    void keepFailureLine();
    // Adds the bits and keeps the result as the options restored after a failed operation.
    void addAndSaveOptions(std::uint8_t bits);
    // Connects or disconnects the window as the box comes and goes; whether the box is there.
    bool followDevice();  // whether the box is present; the connect timer only follows it
    // Writes at debug level why the box could not be reached, when the session knows.
    void logBoxFailure();
    // Whether the downloaded container may be programmed into the box: a mismatch is warned about (and
    // programmed) or refused, by the policy. False: refused, the road has ended.
    bool acceptFirmware(const server::FileInfo& entry, const std::string& container);
    // The account's steps, from the bootloader's events and the identity reads.
    void accountProgrammingStarts();
    void accountProgrammingFailed();
    void accountProgrammingDone();
    void accountIdentityRead(const std::string& reference, const std::string& serial,
                             const std::string& firmwareVersion, bool identityChecked);
    // After the log was cleared by a reconnection: the last update's line and the retry line, again.
    void keepAccountLines();
    // Tells the view how a road ended; called once per end, after the lines that show it.
    void endRoad(RoadEnd end, std::string cause, std::optional<std::string> savedFile = std::nullopt);
    // Why the box's operation failed: its session's last failure, else the last error it reported.
    [[nodiscard]] std::string boxFaultCause();
    // The workshop's records (workshop_records.cpp): the server file being programmed, and the hooks at a
    // road's end and at an identity shown, which also log a history that cannot be written (once).
    [[nodiscard]] RunFile programmedFile() const;
    void recordRoadEnd(RoadEnd end, const std::string& cause);
    void recordIdentity(const std::string& firmwareVersion);

    View& view_;
    bootloader::BootLoader& boot_;
    LogicSettings settings_;
    server::ServerClient server_;  // endpoint, session values, the box's and the user's records

    // Shared by the UI thread and the worker; each written by one thread at a time.
    std::atomic<bool> deviceConnected_{false};
    std::atomic<bool> loginPending_{false};
    std::atomic<bool> eventsEnabled_{false};
    std::atomic<bool> debugMode_{false};
    std::atomic<std::uint8_t> savedOptions_{0};
    std::atomic<std::int32_t> pendingImages_{0};
    std::atomic<std::int32_t> containerKind_{0};
    std::atomic<int> progressHold_{0};  // the progress bar's tag
    std::atomic<int> lampPhase_{0};     // the busy lamp's tag
    std::atomic<int> progressPosition_{0};
    std::atomic<int> barPhase_{0};  // the phase and processor the bar shows (none: 0)
    std::atomic<bool> failureToKeep_{false};
    std::atomic<unsigned> endsReported_{0};  // how many road ends endRoad has reported
    std::mutex eventErrorMutex_;
    std::string lastEventError_;  // the box's last error event during the running operation

    // The match and the account (programming_account.cpp); the identity is written on the worker thread
    // and read on the UI thread, one after the other.
    std::atomic<MismatchPolicy> mismatchPolicy_{MismatchPolicy::warn};
    std::atomic<bool> partlyProgrammed_{false};
    std::atomic<bool> retryLineToKeep_{false};
    mutable std::mutex accountMutex_;
    BoxReference box_;                      // as the last identity read found it
    std::string boxSerial_, boxFirmware_;   // the same read's serial and firmware version
    std::optional<UpdateAccount> account_;  // the last programming's
    bool programmingOpen_ = false;          // from the first image's start to the last one's end
    bool accountAwaitsReadBack_ = false;    // programmed: the next identity read completes it
    std::chrono::steady_clock::time_point programmingStarted_{};
    std::string lastUpdateLine_;     // "Last update: ...", kept on screen for the same box
    std::string mismatchToAccount_;  // the product of firmware about to be programmed anyway

    // UI thread only.
    bool operatorButtonShown_ = false;
    bool virtualMode_ = false;
    bool serverDebugTicked_ = false;
    bool cryptTicked_ = true;
    bool debugModeTicked_ = false;
    bool downloadRunning_ = false;
    std::optional<std::pair<std::string, std::int32_t>> endpoint_;
    int progressMaximum_ = 100;
    std::vector<std::unique_ptr<server::FileInfo>> rows_;  // one record per row of firmwareList
    WorkshopRecords workshop_;
};

}  // namespace app
