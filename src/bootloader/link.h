// The box link of one exchange: the write handle and, when the exchange reads, the read handle on the
// session's device path, opened together and closed when the link goes. Every failure on it is recorded in
// the session with its cause (BootLoader::lastFailure), so the window's debug log and arvex-cli can say why.
#pragma once

#include <string>

#include "base/result.h"
#include "hid/backend.h"

namespace bootloader {

class BootLoader;

class BoxLink {
public:
    enum class Ends {
        writer,            // a one-shot command: the write handle only
        writerThenReader,  // the read handle is opened only once the write handle is
        both,              // both handles are opened whatever the first open gave
    };

    BoxLink(BootLoader& session, Ends ends);
    BoxLink(const BoxLink&) = delete;
    BoxLink& operator=(const BoxLink&) = delete;

    [[nodiscard]] bool writerOpen() const { return writer_.isOpen(); }
    [[nodiscard]] bool readerOpen() const { return reader_.isOpen(); }
    // Success, or the first open that failed ("cannot open /dev/hidraw3: Permission denied").
    [[nodiscard]] base::Status opened() const;

    // One report each way, with the link's cause on failure ("cannot write to sim:box0: ...").
    [[nodiscard]] base::Status write(const hid::Report& frame);
    // Waits up to timeoutMs for one report (answer zeroed first).
    [[nodiscard]] base::Outcome<hid::ReadStatus> read(hid::Report& answer, int timeoutMs);
    // The same for a loop that polls: no cause is built; readFailure gives it for a failed poll.
    [[nodiscard]] hid::ReadStatus poll(hid::Report& answer, int timeoutMs);
    [[nodiscard]] base::Status readFailure(hid::ReadStatus status, int timeoutMs) const {
        return reader_.readFailure(status, timeoutMs);
    }
    // Records a failure of the exchange, with the caller's context in front, and gives it back. The
    // session keeps the first since the last connect.
    base::Status record(const base::Status& failure);
    void close();

private:
    BoxLink(BootLoader& session, Ends ends, const std::string& path);  // one path for both handles

    BootLoader& session_;
    Ends ends_;
    hid::Device writer_;
    hid::Device reader_;
};

// "command 0x03 at 0x1D001000" for a frame that carries an address, else "command 0x02".
[[nodiscard]] std::string describeFrame(const hid::Report& frame);

}  // namespace bootloader
