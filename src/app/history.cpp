/*
 * Keeps a per-box programming history as a file of one-line JSON objects, appended with a single
 * write and read back line by line. forEachText fixes the field names and their order and serves
 * both historyLine, which writes them, and parseHistoryLine, which fills them through
 * FlatObjectReader, so the two stay in step. readHistory reads only the tail of a large file and
 * skips any line that does not parse. utcNow and fileSha256 supply the time stamp and file digest
 * that callers put into an entry.
 */
#include "app/history.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

#include <openssl/evp.h>

#include "app/backup.h"
#include "base/hex.h"
#include "platform/durable_files.h"
#include "platform/private_folders.h"
#include "platform/system_error.h"
#include "platform/user_folders.h"
#include "platform/utc_time.h"

namespace app {

namespace {

// The string fields of an entry by their JSON names, in the order a line carries them.
template <class Entry, class Visit>
void forEachText(Entry& entry, Visit visit) {
    // The const and non-const instantiations share this list, so a field added here is written and
    // read back under the same name.
    visit("time", entry.time);
    visit("command", entry.command);
    visit("box", entry.box);
    visit("reference", entry.reference);
    visit("serial", entry.serial);
    visit("firmwareBefore", entry.firmwareBefore);
    visit("firmwareAfter", entry.firmwareAfter);
    visit("serverFileId", entry.serverFileId);
    visit("serverFileName", entry.serverFileName);
    visit("localFile", entry.localFile);
    visit("localFileSha256", entry.localFileSha256);
    visit("backup", entry.backup);
    visit("outcome", entry.outcome);
    visit("cause", entry.cause);
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass through untouched, so UTF-8 text stays as it is; only
        // quote, backslash and control bytes are escaped.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            base::appendHexByte(out, byte, base::HexCase::lower);
        } else {
            out += c;
        }
    }
    out += '"';
}

// code comes from exactly four hex digits, so it is at most 0xFFFF and three bytes always suffice;
// e.g. 0xE9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6u));
        out += static_cast<char>(0x80 | (code & 0x3Fu));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12u));
        out += static_cast<char>(0x80 | ((code >> 6u) & 0x3Fu));
        out += static_cast<char>(0x80 | (code & 0x3Fu));
    }
}

// A flat JSON object of strings and numbers, as historyLine writes it.
class FlatObjectReader {
public:
    // Holds a reference to text, so the reader must not outlive the string it was built on.
    explicit FlatObjectReader(const std::string& text) : text_(text) {}

    // Any value other than a string must parse as a number with strtod; nested objects, arrays and
    // booleans therefore fail the whole line. A name given twice keeps its last value.
    bool read(std::map<std::string, std::string>& texts, std::map<std::string, double>& numbers) {
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (take('}')) return true;
        for (;;) {
            std::string name;
            skipSpace();
            if (!readString(name)) return false;
            skipSpace();
            if (!take(':')) return false;
            skipSpace();
            if (peek() == '"') {
                std::string value;
                if (!readString(value)) return false;
                texts[name] = std::move(value);
            } else {
                // strtod needs a NUL-terminated pointer, which c_str() provides; the position
                // advances by exactly the characters strtod consumed.
                const char* begin = text_.c_str() + position_;
                char* end = nullptr;
                const double value = std::strtod(begin, &end);
                if (end == begin) return false;
                position_ += static_cast<std::size_t>(end - begin);
                numbers[name] = value;
            }
            skipSpace();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

private:
    char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++position_;
        return true;
    }
    void skipSpace() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\r') ++position_;
    }
    bool readString(std::string& out) {
        if (!take('"')) return false;
        // A string whose closing quote never comes runs out of text and returns false.
        while (position_ < text_.size()) {
            const char c = text_[position_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash at the very end peeks '\0', which falls to the default case and fails.
            const char escaped = peek();
            ++position_;
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = base::hexDigitValue(peek());
                        if (digit < 0) return false;
                        code = code * 16 + static_cast<unsigned>(digit);
                        ++position_;
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    const std::string& text_;
    std::size_t position_ = 0;
};

}  // namespace

std::string defaultHistoryPath() {
    return platform::systemPath(dataFolder() + "/history.jsonl");
}

std::string historyLine(const HistoryEntry& entry) {
    std::string line = "{";
    bool first = true;
    forEachText(entry, [&](const char* name, const std::string& value) {
        if (!first) line += ',';
        first = false;
        appendQuoted(line, name);
        line += ':';
        appendQuoted(line, value);
    });
    char duration[48];
    // A NaN or infinite duration is written as 0.000, since JSON has no token for those values;
    // finite values keep three decimals.
    std::snprintf(duration, sizeof duration, ",\"durationSeconds\":%.3f}\n",
                  std::isfinite(entry.durationSeconds) ? entry.durationSeconds : 0.0);
    return line + duration;
}

base::Status appendHistory(const std::string& path, const HistoryEntry& entry) {
    // slash ends as the index just past the last separator, or 0 when there is none.
    std::size_t slash = path.size();
    while (slash > 0 && !platform::isPathSeparator(path[slash - 1])) --slash;
    // For "a/b/h.jsonl", folder is "a/b", and the loop below creates "a", then "a/b". Starting at
    // 1 skips the empty prefix before a leading separator.
    if (slash > 1) {
        const std::string folder = path.substr(0, slash - 1);
        for (std::size_t at = 1; at <= folder.size(); ++at)
            if (at == folder.size() || platform::isPathSeparator(folder[at]))
                (void)platform::makePrivateFolder(folder.substr(0, at));
    }
    const std::string line = historyLine(entry);
    // One write of the whole line, placed at the end as one piece.
    const platform::AppendOutcome appended = platform::appendInOneWrite(path, line);
    if (!appended.opened)
        return base::Status::failure("cannot open " + path + ": " + platform::errorText(appended.error));
    if (appended.error != 0 && appended.written == 0)
        return base::Status::failure("cannot write to " + path + ": " + platform::errorText(appended.error));
    // A short write is reported with both byte counts, e.g. "only 40 of 212 bytes reached" the
    // path.
    if (appended.written != line.size())
        return base::Status::failure("only " + std::to_string(appended.written) + " of " +
                                     std::to_string(line.size()) + " bytes reached " + path);
    return {};
}

base::Result<HistoryEntry> parseHistoryLine(const std::string& line) {
    std::map<std::string, std::string> texts;
    std::map<std::string, double> numbers;
    if (!FlatObjectReader(line).read(texts, numbers)) return base::Status::failure("not a JSON object");
    HistoryEntry entry;
    forEachText(entry, [&](const char* name, std::string& value) {
        // Names the line lacks leave their fields empty, and names forEachText does not list are
        // ignored.
        if (const auto found = texts.find(name); found != texts.end()) value = found->second;
    });
    if (const auto found = numbers.find("durationSeconds"); found != numbers.end())
        entry.durationSeconds = found->second;
    // A well-formed object with neither a time nor a serial, such as "{}", is not taken as an
    // entry.
    if (entry.time.empty() && entry.serial.empty()) return base::Status::failure("not a history entry");
    return entry;
}

base::Result<std::vector<HistoryEntry>> readHistory(const std::string& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    // Only failing to open is an error; lines that do not parse are skipped without one.
    if (!in) return base::Status::failure("cannot read " + path + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const bool cut = size > static_cast<std::streamoff>(maxBytes);
    // With a 20 MiB file and the default 16 MiB limit, reading starts 4 MiB in.
    in.seekg(cut ? size - static_cast<std::streamoff>(maxBytes) : 0);
    std::vector<HistoryEntry> entries;
    std::string line;
    // A start in the middle of the file may fall inside a line, so the first line read is
    // discarded.
    if (cut) std::getline(in, line);  // the first line is only a piece
    while (std::getline(in, line))
        if (base::Result<HistoryEntry> entry = parseHistoryLine(line))
            entries.push_back(std::move(entry).value());
    return entries;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm utc = platform::utcCalendar(now);
    char text[32];
    // ISO 8601 in UTC with a literal Z, as stored in HistoryEntry::time.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

base::Result<std::string> fileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::Status::failure("cannot read " + path);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return base::Status::failure("SHA-256 is not available");
    }
    // The file is hashed in 64 KiB chunks, so its size does not set the memory used.
    std::vector<char> buffer(std::size_t{64} * 1024);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read is usually short and sets failbit, yet gcount still holds its bytes, so
        // they are hashed before the loop ends.
        if (in.gcount() > 0)
            (void)EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    const bool done = EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    // bad() separates a real read error from the normal end of file that stopped the loop.
    if (!done || in.bad()) return base::Status::failure("cannot read " + path);
    std::string hex;
    // Each digest byte becomes two lower-case hex digits, giving 64 characters for SHA-256's 32
    // bytes.
    for (unsigned i = 0; i < length; ++i) base::appendHexByte(hex, digest[i], base::HexCase::lower);
    return hex;
}

}  // namespace app
