// The stand-in server's registry: the boxes it knows, the registrations it takes (kept in a state file
// when one is given) and the server keys it has handed out. Safe to use from every connection thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

struct BoxRecord {
    std::string serial;
    std::string pid;
    std::string mail;
    bool blacklisted = false;
};

// 00012345 (AK02), 00023456 (AK03), 00034567 (AK02) and 00045678 known; 00066666 black-listed.
std::vector<BoxRecord> defaultRegistry();

// Where the server's own lines go (what it refused and why).
using RegistryLog = std::function<void(const std::string& line)>;

class BoxRegistry {
public:
    BoxRegistry(std::vector<BoxRecord> boxes, std::string stateFile, RegistryLog log = {});

    // Adds the registrations stored in the state file.
    void loadState();
    // "AUTH_OK", "BLACKLIST" or "AUTH_KO" for a box's serial.
    std::string authStatus(const std::string& serial) const;
    // "REGISTER_OK" (stored, and with a state file on disk), "REGISTER_ALREADY" (mail known) or
    // "REG_ERROR: ..." (missing field, blocked, or the state file could not be written; the log says why).
    std::string registerBox(const BoxRecord& box, const std::string& name, const std::string& password,
                            const std::string& country);
    bool isRegistered(const std::string& serial) const;

private:
    // Replaces the state file by one holding lines: written, flushed to disk, renamed into place. Empty
    // when done, otherwise the reason.
    std::string storeState(const std::vector<std::string>& lines) const;

    const std::string stateFile_;
    const RegistryLog log_;
    mutable std::mutex mutex_;  // guards boxes_ and stateLines_
    std::vector<BoxRecord> boxes_;
    std::vector<std::string> stateLines_;  // the state file's lines as stored
};

struct KeyLimits {
    std::size_t perBox = 16;     // a box's oldest key goes when it logs in once more
    std::size_t overall = 4096;  // then the oldest key of all
};

// The server keys handed out, kept per box: other boxes' logins do not drop a box's key.
class IssuedKeys {
public:
    explicit IssuedKeys(KeyLimits limits = {}, RegistryLog log = {});
    // A fresh key for the box (its serial as the request carries it).
    std::string issue(const std::string& box);
    bool contains(const std::string& key) const;
    std::size_t size() const;

private:
    void drop(const std::string& key, const char* why);

    const KeyLimits limits_;
    const RegistryLog log_;
    mutable std::mutex mutex_;                              // guards everything below
    std::map<std::string, std::deque<std::string>> byBox_;  // each box's keys, oldest first
    std::unordered_map<std::string, std::string> boxOf_;    // key -> box
    std::deque<std::string> issueOrder_;                    // keys, oldest first; dropped ones are skipped
};

}  // namespace sim
