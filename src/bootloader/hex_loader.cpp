/*
 * Reads Intel HEX text line by line into the memory map's region images and reports the first
 * problem as a sentence with its line number. Record parses a line after its ':', storeData puts a
 * data record into the region whose byte range holds its address, and every store and record is
 * passed to the ImageAccountant, whose summary the report carries. An extended linear address
 * record sets the upper 16 bits of the addresses that follow, and after the end-of-file record the
 * rest of the text is only counted. imageRefusal and imageFileRefusal turn a load report or a path
 * into a refusing sentence, or none.
 */
#include "bootloader/hex_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/hex.h"
#include "bootloader/session.h"

namespace bootloader {
namespace {

// Only these three record types act; a record of any other type has its checksum checked and then
// has no effect.
constexpr int kTypeData = 0;
constexpr int kTypeEndOfFile = 1;
constexpr int kTypeExtendedLinearAddress = 4;

// The record after its ':'. Fields are taken by character position; characters that are not hex digits
// are skipped and positions past the end of the line read as nothing, so a short or noisy line yields 0s.
class Record {
public:
    // The byte pairs are read once: the count, both address bytes, the type, the data and the checksum.
    explicit Record(std::string_view text) : text_(text) {
        // After the count come count + 4 pairs, each at character 2 × index: the two address
        // bytes, the type, the data and the checksum. With a count of 2 these are indexes 1 to 6,
        // with the checksum at 6. The 260-byte array holds the largest count, 255.
        pairs_[0] = static_cast<std::uint8_t>(field(0, 2));
        for (std::size_t i = 1; i < std::size_t{pairs_[0]} + 5; ++i)
            pairs_[i] = static_cast<std::uint8_t>(field(2 * i, 2));
    }

    // Field of `width` characters from 0-based position `first`, as a number; wraps at 32 bits.
    std::uint32_t field(std::size_t first, std::size_t width) const {
        // A skipped character does not widen the window, so "1G" reads as 1; the wrap keeps only
        // the last eight digits of a longer field.
        std::uint32_t value = 0;
        const std::size_t last = std::min(text_.size(), first + width);
        for (std::size_t i = first; i < last; ++i)
            if (const int digit = base::hexDigitValue(text_[i]); digit >= 0)
                value = value * 16 + static_cast<std::uint32_t>(digit);
        return value;
    }

    unsigned count() const { return pairs_[0]; }
    std::uint16_t address() const { return static_cast<std::uint16_t>(field(2, 4)); }
    unsigned type() const { return pairs_[3]; }
    std::uint8_t data(unsigned k) const { return pairs_[4 + k]; }
    const std::uint8_t* data() const { return pairs_.data() + 4; }
    std::uint8_t checksum() const { return pairs_[4 + count()]; }

    // The checksum the record's other bytes call for.
    std::uint8_t expectedChecksum() const {
        // Two's complement of the sum's low byte: the end-of-file record ":00000001FF" sums to 1
        // and calls for 0xFF; a sum ending in 00 gives 0, because the cast drops 0x100.
        unsigned sum = 0;
        for (unsigned i = 0; i < count() + 4; ++i) sum += pairs_[i];
        return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    }
    bool checksumMatches() const { return expectedChecksum() == checksum(); }

private:
    std::string_view text_;
    std::array<std::uint8_t, 255 + 5> pairs_{};
};

std::string_view trim(std::string_view line) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
    return line;
}

// Stores a data record as the loader's rules say and tells the accountant where its bytes went.
std::size_t storeData(const Record& record, std::uint32_t fileAddress, MemoryMap& map, std::size_t line,
                      ImageAccountant& accountant) {
    // A region covers the bytes from start × unitBytes up to (start + size) × unitBytes, and the
    // first region that holds the address takes the record. Example: start 0x1000, size 0x800 and
    // two bytes per unit cover 0x2000 to 0x2FFF, so address 0x2010 lands at offset 0x10. Bytes are
    // stored up to the image's end, spare unit included; the rest are not carried into another
    // region. The count stored is returned.
    const std::uint64_t unitBytes = map.bytesPerAddress;
    const std::size_t regionCount = std::min<std::size_t>(map.regionCount, kMaxRegions);
    const unsigned count = record.count();
    const std::uint8_t* data = record.data();
    const auto value = [data](unsigned k) { return data[k]; };
    for (std::size_t i = 0; i < regionCount; ++i) {
        const Region& region = map.regions[i];
        const std::uint64_t first = std::uint64_t{region.start} * unitBytes;
        const std::uint64_t end = (std::uint64_t{region.start} + region.size) * unitBytes;
        if (fileAddress < first || fileAddress >= end) continue;
        std::vector<std::uint8_t>& image = map.images[i];
        const std::uint64_t offset = fileAddress - first;
        const int index = static_cast<int>(i);
        unsigned k = 0;
        for (; k < count && offset + k < image.size(); ++k) {
            // The accountant is told before the assignment, so it sees the byte the image held
            // until now.
            accountant.beforeStore(line, index, offset + k, data[k], image[offset + k]);
            image[offset + k] = data[k];
        }
        accountant.dataRecord(line, fileAddress, count, index, offset, k, value);
        return k;
    }
    accountant.dataRecord(line, fileAddress, count, -1, 0, 0, value);
    return 0;
}

void report(const HexDiagnostic& diagnostic, int level, const char* text) {
    if (diagnostic) diagnostic(level, text);
}

// The lines after the end-of-file record are not loaded; the records among them are counted, with the
// data they carry, so that two files joined into one are noticed.
void accountAfterEnd(LineReader& reader, std::size_t number, ImageAccountant& accountant) {
    std::uint32_t extendedLinearAddress = 0;  // a joined file starts with its own
    for (;; ++number) {
        const std::string_view raw = reader.nextLine();
        // Only an empty line at the reader's end stops the count; an empty line before that is
        // trimmed and skipped like a blank one.
        if (raw.empty() && reader.atEnd()) return;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() != ':') continue;
        const Record record(line.substr(1));
        // A cut or checksum-failing record is still reported, but never as data, and it never
        // changes the extended address.
        const bool valid = !reader.lineWasCut() && record.checksumMatches();
        if (valid && record.type() == kTypeExtendedLinearAddress)
            extendedLinearAddress = record.field(8, std::size_t{2} * record.count());
        const bool isData = valid && record.type() == kTypeData;
        accountant.recordAfterEnd(
            number, isData, (std::uint64_t{extendedLinearAddress} << 16) + record.address(), record.count());
    }
}

}  // namespace

// Line numbers start at 1. A missing colon, a checksum failure or a cut line returns at once with
// the accounting finished. The end-of-file record, an empty line or the end of the text end the
// loop, and only then is the success diagnostic sent, even when the outcome carries a cause.
HexLoadReport loadHexRecordsWithReport(LineReader& reader, MemoryMap& map, const HexDiagnostic& diagnostic,
                                       const WritePlan& plan, int target) {
    HexLoadReport result;
    ImageAccountant accountant(map, plan, target);
    std::uint32_t extendedLinearAddress = 0;
    char text[96];
    for (std::size_t number = 1;; ++number) {
        if (result.endOfFileSeen) {
            accountAfterEnd(reader, number, accountant);
            break;
        }
        const std::string_view raw = reader.nextLine();
        // Only a line with no characters at all ends the load, and so does the end of the text; a
        // line of blanks is trimmed and skipped below. Without an end-of-file record,
        // endOfFileSeen stays false.
        if (raw.empty()) {
            // The loader's rule: an empty line ends the load. Whether records were left behind is noted.
            while (!reader.atEnd()) {
                if (trim(reader.nextLine()).empty()) continue;
                result.stoppedAtEmptyLine = true;
                result.line = number;
                std::snprintf(text, sizeof text, "line %zu: an empty line ends the records, more follow it",
                              number);
                // The code stays loaded, but the cause set here makes imageRefusal refuse the
                // file.
                result.outcome = {HexResult::loaded, text};
                break;
            }
            break;
        }
        // A cut line is never stored. With a bad checksum, the cut's sentence becomes the checksum
        // failure's cause; with a good one, the loaded outcome that carries the cut's sentence is
        // returned.
        if (reader.lineWasCut()) {
            result.lineCut = true;
            result.line = number;
            std::snprintf(text, sizeof text, "line %zu: longer than %zu characters", number,
                          FileLineReader::kMaxLineLength);
            result.outcome = {HexResult::loaded, text};
        }
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        if (line.front() != ':') {
            report(diagnostic, 1, "ERROR: no leading ':' in row");
            result.line = number;
            std::snprintf(text, sizeof text, "line %zu: does not start with ':'", number);
            result.outcome = {HexResult::noColon, text};
            result.accounting = accountant.finish();
            return result;
        }
        const Record record(line.substr(1));
        if (!record.checksumMatches()) {
            report(diagnostic, 1, "Error de checksum en el fichero .hex");
            result.accounting = accountant.finish();
            if (result.lineCut) {  // the cut explains the bad checksum
                result.outcome = {HexResult::checksum, result.outcome.cause()};
                return result;
            }
            result.line = number;
            result.outcome = {HexResult::checksum, "line " + std::to_string(number) + ": checksum " +
                                                       base::hexByte(record.checksum()) + ", expected " +
                                                       base::hexByte(record.expectedChecksum())};
            return result;
        }
        if (result.lineCut) {
            result.accounting = accountant.finish();
            return result;  // a cut record that still passed its checksum is not trusted
        }
        switch (record.type()) {
            case kTypeData:
                result.bytesPlaced += storeData(record, (extendedLinearAddress << 16) + record.address(), map,
                                                number, accountant);
                break;
            case kTypeEndOfFile:
                result.endOfFileSeen = true;
                break;
            case kTypeExtendedLinearAddress:
                // The data start at character 8, after the count, address and type. A data field
                // "0001" makes the following data addresses start at 0x00010000; only the low 16
                // bits of the value survive the shift where it is used.
                extendedLinearAddress = record.field(8, std::size_t{2} * record.count());
                break;
            default:
                break;
        }
    }
    result.accounting = accountant.finish();
    report(diagnostic, 3, "Fichero Hex cargado correctamente");
    return result;
}

HexLoadReport loadHexRecordsWithReport(LineReader& reader, MemoryMap& map, const HexDiagnostic& diagnostic) {
    return loadHexRecordsWithReport(reader, map, diagnostic, planWrites(map, 0, 0), 0);
}

HexResult loadHexRecords(LineReader& reader, MemoryMap& map, const HexDiagnostic& diagnostic) {
    return loadHexRecordsWithReport(reader, map, diagnostic).outcome.code();
}

HexLoadReport loadHexImageWithReport(BootLoader& session, LineReader& reader) {
    SessionTables& shared = session.tables();
    const int target = session.target;
    return loadHexRecordsWithReport(reader, shared.map, shared.diagnosticHook,
                                    planWrites(shared.map, target, session.options), target);
}

std::optional<std::string> imageRefusal(const HexLoadReport& report, bool localFile) {
    // Any cause refuses the file, also one carried by a loaded outcome, such as the empty-line
    // stop or a cut line.
    if (!report.outcome.cause().empty()) return report.outcome.cause();
    if (report.bytesPlaced == 0) {
        std::string sentence = "no record puts data into the box's memory: ";
        const RangeSet& data = report.accounting.data;
        sentence += data.empty() ? std::string("the file holds no data")
                                 : "the file's data lie at " + describeRanges(data, 3);
        return sentence + "; " + describeRegions(report.accounting.layout);
    }
    if (localFile && !report.endOfFileSeen) return "the end-of-file record is missing";
    return std::nullopt;
}

std::optional<std::string> imageFileRefusal(const std::string& path) {
    struct stat info {};
    // Checked in order: existence, folder, regular file, then read permission; errno is read right
    // after the call that set it.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::string("there is no such file (check its name and folder)");
        return std::string(std::strerror(errno)) + " (check the path)";
    }
    if (S_ISDIR(info.st_mode))
        return std::string("it is not a regular file but a folder (name an Intel HEX file in it)");
    if (!S_ISREG(info.st_mode)) return std::string("it is not a regular file (an Intel HEX file is wanted)");
    if (::access(path.c_str(), R_OK) != 0)
        return std::string("it cannot be read: ") + std::strerror(errno) + " (check its permissions)";
    return std::nullopt;
}

HexResult loadHexImage(BootLoader& session, LineReader& reader) {
    SessionTables& shared = session.tables();
    // Unlike loadHexImageWithReport, this passes no plan of its own, so the target-0 plan with no
    // options applies whatever the session's target.
    return loadHexRecords(reader, shared.map, shared.diagnosticHook);
}

}  // namespace bootloader
