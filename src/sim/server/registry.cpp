#include "sim/server/registry.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/temporary_files.h"
#include "platform/durable_files.h"
#include "platform/file_replacement.h"
#include "platform/system_error.h"

namespace sim {

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char comes first, because std::tolower on a negative char value is
    // undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Eight random bytes become 16 uppercase hex digits; a byte 0x0a adds "0A".
std::string hexKey() {
    unsigned char random[8] = {};
    RAND_bytes(random, sizeof random);
    std::string key;
    // Two digits plus the terminating zero, so snprintf with size 3 never truncates a byte.
    char digits[3];
    for (unsigned char byte : random) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        key += digits;
    }
    return key;
}

// Reads errno when called, so it must follow the failing call before anything else can change
// errno.
std::string reason(const std::string& what) {
    return what + ": " + platform::errorText(errno);
}

// Writes all of text to fd; false with errno set on a failure (a full disk among them).
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked, so the loop resumes at done until the whole text
        // is written.
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so EIO is set to give reason() something to
            // report.
            if (written == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

// A registration always needs a non-empty mail, so these empty mails never match one in
// registerBox's case-insensitive mail check.
std::vector<BoxRecord> defaultRegistry() {
    return {
        {"00012345", "AK02", "owner.ak02@example.com", false},
        {"00023456", "AK03", "owner.ak03@example.com", false},
        {"00034567", "AK02", "", false},
        {"00045678", "", "", false},
        {"00066666", "", "", true},
    };
}

BoxRegistry::BoxRegistry(std::vector<BoxRecord> boxes, std::string stateFile, RegistryLog log)
    : stateFile_(std::move(stateFile)), log_(std::move(log)), boxes_(std::move(boxes)) {}

// A missing or unreadable file reads no lines and adds nothing. Boxes loaded here are never
// black-listed.
void BoxRegistry::loadState() {
    if (stateFile_.empty()) return;
    std::ifstream in(stateFile_);
    std::string line;
    std::lock_guard lock(mutex_);
    while (std::getline(in, line)) {
        // A line that does not reach a third field is still kept for rewriting, but it adds no
        // box.
        stateLines_.push_back(line);  // kept as it is: the next store writes it back
        std::istringstream fields(line);
        BoxRecord box;
        if (!std::getline(fields, box.serial, '\t') || !std::getline(fields, box.pid, '\t') ||
            !std::getline(fields, box.mail, '\t'))
            continue;
        boxes_.push_back(box);
    }
}

std::string BoxRegistry::authStatus(const std::string& serial) const {
    std::string status = "AUTH_KO";
    std::lock_guard lock(mutex_);
    // There is no break, so the last record with the serial decides; an unknown serial stays
    // AUTH_KO.
    for (const BoxRecord& box : boxes_)
        if (box.serial == serial) status = box.blacklisted ? "BLACKLIST" : "AUTH_OK";
    return status;
}

std::string BoxRegistry::registerBox(const BoxRecord& box, const std::string& name,
                                     const std::string& password, const std::string& country) {
    // The password is only checked for presence; it is neither stored nor written to the file.
    if (name.empty() || box.mail.empty() || password.empty() || country.empty() || box.serial.empty())
        return "REG_ERROR: missing field";
    std::lock_guard lock(mutex_);
    const std::string mail = lower(box.mail);
    const bool mailKnown = std::any_of(boxes_.begin(), boxes_.end(),
                                       [&](const BoxRecord& known) { return lower(known.mail) == mail; });
    const bool blocked = std::any_of(boxes_.begin(), boxes_.end(), [&](const BoxRecord& known) {
        return known.serial == box.serial && known.blacklisted;
    });
    // Blocking is checked before the mail, so a black-listed serial is refused even with a known
    // mail.
    if (blocked) return "REG_ERROR: device blocked";
    if (mailKnown) return "REGISTER_ALREADY";
    if (!stateFile_.empty()) {
        // Tabs and line breaks inside a field would split the record: they are stored as blanks.
        auto clean = [](std::string text) {
            std::replace_if(
                text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
            return text;
        };
        // The lines are copied so that a failed store leaves stateLines_ matching the file still
        // on disk.
        std::vector<std::string> lines = stateLines_;
        // Record layout is serial, pid, mail, name, country; loadState reads back only the first
        // three.
        lines.push_back(clean(box.serial) + '\t' + clean(box.pid) + '\t' + clean(box.mail) + '\t' +
                        clean(name) + '\t' + clean(country));
        if (const std::string failure = storeState(lines); !failure.empty()) {
            if (log_) log_("the registration of box " + box.serial + " is refused: " + failure);
            return "REG_ERROR: the registration could not be stored";
        }
        stateLines_ = std::move(lines);
    }
    boxes_.push_back(box);
    return "REGISTER_OK";
}

bool BoxRegistry::isRegistered(const std::string& serial) const {
    std::lock_guard lock(mutex_);
    return std::any_of(boxes_.begin(), boxes_.end(),
                       [&](const BoxRecord& box) { return box.serial == serial && !box.blacklisted; });
}

// The whole file is rewritten from every line each time. The order write, flush, close, then
// rename leaves stateFile_ holding either the old file or the complete new one.
std::string BoxRegistry::storeState(const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    // Removed when the write fails or the server is interrupted meanwhile (base/temporary_files.h).
    base::TemporaryFile temporary(stateFile_ + ".tmp-XXXXXX");
    if (!temporary.isOpen()) return reason("cannot create a file beside " + stateFile_);
    const std::string& name = temporary.path();
    std::string failure;
    if (!writeAll(temporary.fd(), text))
        failure = reason("cannot write " + name);
    else if (!platform::flushToDisk(temporary.fd()))
        failure = reason("cannot flush " + name + " to disk");
    // The close is checked even after an earlier failure, but only the first failure is reported.
    if (!temporary.close() && failure.empty()) failure = reason("cannot close " + name);
    if (failure.empty() &&
        !temporary.commit([&](const std::string& from) { return platform::replaceFile(from, stateFile_); }))
        failure = reason("cannot rename " + name + " to " + stateFile_);
    if (!failure.empty()) return failure;
    // The rename itself reaches the disk with the folder. Some file systems cannot flush a folder; the
    // file is in place either way, so that is only logged.
    std::string folder = std::filesystem::path(stateFile_).parent_path().string();
    if (folder.empty()) folder = ".";
    if (!platform::flushFolder(folder) && log_) log_(reason("cannot flush the folder " + folder));
    return {};
}

IssuedKeys::IssuedKeys(KeyLimits limits, RegistryLog log) : limits_(limits), log_(std::move(log)) {}

// Runs under mutex_, and drop relies on that because it takes no lock itself.
std::string IssuedKeys::issue(const std::string& box) {
    std::lock_guard lock(mutex_);
    std::string key = hexKey();
    while (boxOf_.count(key) != 0) key = hexKey();
    std::deque<std::string>& keys = byBox_[box];
    keys.push_back(key);
    boxOf_.emplace(key, box);
    issueOrder_.push_back(key);
    // A limit of 0 is treated as 1. With perBox 16, a box's 17th login drops its first key.
    if (keys.size() > std::max<std::size_t>(limits_.perBox, 1)) drop(keys.front(), "it has logged in again");
    while (boxOf_.size() > std::max<std::size_t>(limits_.overall, 1)) {
        const std::string oldest = issueOrder_.front();
        issueOrder_.pop_front();
        // Entries already dropped per box are popped and skipped here without being counted.
        if (boxOf_.count(oldest) != 0) drop(oldest, "the server holds its most keys");
    }
    // Keys dropped per box stay in the issue order until they reach its front: keep it in proportion.
    if (issueOrder_.size() > 2 * boxOf_.size() + 64) {
        std::deque<std::string> live;
        for (const std::string& issued : issueOrder_)
            if (boxOf_.count(issued) != 0) live.push_back(issued);
        issueOrder_.swap(live);
    }
    return key;
}

// Unknown keys are ignored. The box's entry is erased once it is empty, so byBox_ holds only boxes
// with keys. The key stays in issueOrder_ until issue skips or compacts it.
void IssuedKeys::drop(const std::string& key, const char* why) {
    const auto found = boxOf_.find(key);
    if (found == boxOf_.end()) return;
    const std::string box = found->second;
    boxOf_.erase(found);
    std::deque<std::string>& keys = byBox_[box];
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) byBox_.erase(box);
    if (log_) log_("the oldest server key of box " + box + " is dropped: " + why);
}

bool IssuedKeys::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return boxOf_.count(key) != 0;
}

std::size_t IssuedKeys::size() const {
    std::lock_guard lock(mutex_);
    return boxOf_.size();
}

}  // namespace sim
