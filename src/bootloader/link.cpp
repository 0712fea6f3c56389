/*
 * Opens a write handle and, depending on Ends, a read handle on one device path for a single
 * exchange with the box, and passes reports through them. The constructor records the first failed
 * open in the session, opened() reports that same open later, and record() adds failures met
 * during the exchange. read and poll zero the answer before the reader fills it, and describeFrame
 * renders a frame's command for log lines.
 */
#include "bootloader/link.h"

#include <cstdio>

#include "bootloader/frames.h"
#include "bootloader/session.h"

namespace bootloader {

namespace {

// Decides whether the reader is given the real path; with writerThenReader a failed writer open
// hands the reader an empty path instead.
bool opensReader(BoxLink::Ends ends, const hid::Device& writer) {
    switch (ends) {
        case BoxLink::Ends::writer:
            return false;
        case BoxLink::Ends::writerThenReader:
            return writer.isOpen();
        case BoxLink::Ends::both:
            return true;
    }
    return false;
}

}  // namespace

BoxLink::BoxLink(BootLoader& session, Ends ends) : BoxLink(session, ends, session.devicePath()) {}

// writer_ is declared before reader_, so it is constructed first and opensReader can already see
// whether it opened.
BoxLink::BoxLink(BootLoader& session, Ends ends, const std::string& path)
    : session_(session),
      ends_(ends),
      writer_(session.backend(), path, hid::Access::write),
      reader_(session.backend(), opensReader(ends, writer_) ? path : std::string(), hid::Access::read) {
    if (!writer_.isOpen())
        session_.noteFailure(writer_.openStatus());
    else if (ends != Ends::writer && !reader_.isOpen())
        session_.noteFailure(reader_.openStatus());
}

base::Status BoxLink::opened() const {
    if (!writer_.isOpen() || ends_ == Ends::writer) return writer_.openStatus();
    return reader_.openStatus();
}

base::Status BoxLink::write(const hid::Report& frame) {
    return writer_.write(frame);
}

base::Outcome<hid::ReadStatus> BoxLink::read(hid::Report& answer, int timeoutMs) {
    answer.fill(0);
    return reader_.read(answer, timeoutMs);
}

hid::ReadStatus BoxLink::poll(hid::Report& answer, int timeoutMs) {
    answer.fill(0);
    return reader_.poll(answer, timeoutMs);
}

base::Status BoxLink::record(const base::Status& failure) {
    if (!failure.ok()) session_.noteFailure(failure);
    return failure;
}

void BoxLink::close() {
    writer_.close();
    reader_.close();
}

std::string describeFrame(const hid::Report& frame) {
    char text[48];
    const std::uint8_t command = frame[1];
    // Strips the target offset so both targets' codes compare equal, except kCmd50, which is
    // compared as is; only program-data and read-memory frames get their address printed.
    const std::uint8_t base =
        command == kCmd50 ? command : static_cast<std::uint8_t>(command & ~kTargetOffset);
    if (base == kCmdProgramData || base == kCmdReadMemory)
        std::snprintf(text, sizeof text, "command 0x%02X at 0x%08X", command, frameAddress(frame));
    else
        std::snprintf(text, sizeof text, "command 0x%02X", command);
    return text;
}

}  // namespace bootloader
