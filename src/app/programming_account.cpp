// The firmware's match with the box before anything is erased, and the account of a programming: the box's
// firmware version before it and after the reconnection, the time it took and how it ended.
#include <utility>

#include "app/log.h"
#include "app/window_logic.h"
#include "server/documents.h"

namespace app {

bool WindowLogic::acceptFirmware(const server::FileInfo& entry, const std::string& container) {
    BoxReference box;
    {
        std::lock_guard lock(accountMutex_);
        box = box_;
    }
    const FirmwareMatch match = matchFirmware(box, entry.name, server_.session.location, container);
    if (match.matches) {
        std::lock_guard lock(accountMutex_);
        mismatchToAccount_.clear();
        return true;
    }
    if (mismatchPolicy_ == MismatchPolicy::refuse) {
        endRoad(RoadEnd::wrongFirmware, match.sentence);
        return false;
    }
    // The operator chose it: it is programmed as before, with the two references on screen first.
    log_.line(1, "Warning: " + match.sentence, 0, 0);
    std::lock_guard lock(accountMutex_);
    mismatchToAccount_ = match.firmwareReference.empty() ? "another box" : match.firmwareReference;
    return true;
}

std::optional<UpdateAccount> WindowLogic::lastAccount() const {
    std::lock_guard lock(accountMutex_);
    std::optional<UpdateAccount> account = account_;
    // Still open (programming, or waiting for the box to come back): the time so far.
    if (account && account->outcome != AccountOutcome::done && account->took.count() == 0)
        account->took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - programmingStarted_);
    return account;
}

void WindowLogic::accountProgrammingStarts() {
    partlyProgrammed_ = true;
    retryLineToKeep_ = false;
    std::lock_guard lock(accountMutex_);
    // The second image of a container starts inside the first one's end: one account for both.
    if (programmingOpen_) return;
    UpdateAccount account;
    account.reference = box_.reference;
    account.serial = boxSerial_;
    account.firmwareBefore = boxFirmware_;
    account.programmedAgainstMatch = std::exchange(mismatchToAccount_, {});
    account_ = account;
    accountAwaitsReadBack_ = false;
    programmingOpen_ = true;
    programmingStarted_ = std::chrono::steady_clock::now();
    lastUpdateLine_.clear();
}

void WindowLogic::accountProgrammingFailed() {
    {
        std::lock_guard lock(accountMutex_);
        programmingOpen_ = false;
        if (account_) {
            account_->outcome = AccountOutcome::failed;
            account_->took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - programmingStarted_);
        }
    }
    // What was written stays in the box; a new programming erases and writes it whole.
    retryLineToKeep_ = true;
    log_.line(1, kRetryLine, 0, 0);
}

void WindowLogic::accountProgrammingDone() {
    partlyProgrammed_ = false;
    std::lock_guard lock(accountMutex_);
    programmingOpen_ = false;
    accountAwaitsReadBack_ = account_.has_value();
}

void WindowLogic::accountIdentityRead(const std::string& reference, const std::string& serial,
                                      const std::string& firmwareVersion, bool identityChecked) {
    std::lock_guard lock(accountMutex_);
    box_ = BoxReference{reference, identityChecked};
    boxSerial_ = serial;
    boxFirmware_ = firmwareVersion;
    if (!accountAwaitsReadBack_ || !account_) return;
    accountAwaitsReadBack_ = false;
    // Another box plugged in meanwhile gets no account of this one's update.
    if (serial != account_->serial) return;
    account_->firmwareAfter = firmwareVersion;
    account_->outcome = AccountOutcome::done;
    account_->took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           programmingStarted_);
    lastUpdateLine_ = lastUpdateLine(*account_);
}

void WindowLogic::keepAccountLines() {
    std::string line;
    {
        std::lock_guard lock(accountMutex_);
        if (account_ && account_->serial == boxSerial_) line = lastUpdateLine_;
    }
    if (!line.empty()) log_.line(1, line, 0, 0);
    if (retryLineToKeep_) log_.line(1, kRetryLine, 0, 0);
}

}  // namespace app
