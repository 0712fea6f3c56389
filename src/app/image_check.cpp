/*
 * Judges a hex-loading report for the window: a refusal line, a warning line for lost data, or a
 * trial load on a copy of the memory map.
 */
#include "app/image_check.h"

#include "bootloader/line_reader.h"
#include "bootloader/tables.h"

namespace app {

std::optional<std::string> imageRefusalLine(const bootloader::HexLoadReport& report, bool localFile) {
    // Causes are tried in a fixed order and only the first is reported; a cut line wins even when
    // no data was placed.
    if (report.lineCut) return "Error: firmware file has a line that is too long";
    if (report.stoppedAtEmptyLine) return "Error: firmware file has records after an empty line";
    if (report.bytesPlaced == 0) return "Error: firmware file has no data for this device";
    if (localFile && !report.endOfFileSeen) return "Error: firmware file has no end-of-file record";
    return std::nullopt;
}

std::optional<std::string> imageWarningLine(const bootloader::HexLoadReport& report) {
    if (!report.accounting.losesData()) return std::nullopt;
    return "Warning: " + bootloader::describeLossSentence(report.accounting, 3, true);
}

bootloader::HexLoadReport dryLoad(const bootloader::MemoryMap& map, const std::string& text) {
    // The copy takes the load, so the caller's map and buffers are left unchanged.
    bootloader::MemoryMap scratch = map;
    bootloader::StringLineReader reader(text);
    return bootloader::loadHexRecordsWithReport(reader, scratch, nullptr);
}

}  // namespace app
