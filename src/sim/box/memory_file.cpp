// The simulated box's memory file: saveMemory and loadMemory.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/temporary_files.h"
#include "platform/file_replacement.h"
#include "sim/box/sim_backend.h"

namespace sim {

// The memory file: a header line, then per box and target and region a line "region B T START SIZE BYTES"
// followed by that many raw bytes.
bool SimBackend::saveMemory(const std::string& file, std::string* cause) const {
    // Stores the reason in cause when one is given and yields false; every failure below returns
    // through it.
    const auto failed = [cause](std::string text) {
        if (cause != nullptr) *cause = std::move(text);
        return false;
    };
    std::string text = "arvex-sim-memory 1\n";
    {
        // The text is built under the lock as one consistent snapshot, and the file is written
        // after the lock is released.
        std::lock_guard lock(mutex_);
        for (std::size_t b = 0; b < boxes_.size(); ++b)
            for (int t = 0; t < 2; ++t) {
                const BoxMemory& memory = boxes_[b].targets[t];
                for (std::size_t r = 0; r < memory.images().size(); ++r) {
                    const auto& image = memory.images()[r];
                    // e.g. box 0, target 1 and a region starting at 4096 of size 8192 with an
                    // 8192-byte image give "region 0 1 4096 8192 8192", followed by those 8192
                    // bytes.
                    text += "region " + std::to_string(b) + ' ' + std::to_string(t) + ' ' +
                            std::to_string(memory.layout().regions[r].start) + ' ' +
                            std::to_string(memory.layout().regions[r].size) + ' ' +
                            std::to_string(image.size()) + '\n';
                    text.append(image.begin(), image.end());
                }
            }
    }
    // Listed while it exists, so that an interrupted run removes it (base/temporary_files.h).
    base::TemporaryFile temporary(file + ".XXXXXX");
    if (!temporary.isOpen())
        return failed(std::string("cannot create a file beside it: ") + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(temporary.fd(), text.data() + done, text.size() - done);
        // An interrupted write is retried and a short write continues from done. A write of zero
        // bytes sets no errno, so it is reported as EIO.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed("cannot write: " + std::string(std::strerror(n < 0 ? errno : EIO)));
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed to disk and the file closed before it replaces the target, so the target
    // is replaced only by a complete file.
    if (!platform::flushToDisk(temporary.fd()) || !temporary.close())
        return failed("cannot write: " + std::string(std::strerror(errno)));
    if (!temporary.commit([&](const std::string& from) { return platform::replaceFile(from, file); }))
        return failed("cannot replace it: " + std::string(std::strerror(errno)));
    return true;
}

bool SimBackend::loadMemory(const std::string& file, std::string* cause) {
    const auto failed = [cause](std::string text) {
        if (cause != nullptr) *cause = std::move(text);
        return false;
    };
    std::lock_guard lock(mutex_);
    std::ifstream in(file, std::ios::binary);
    if (!in) return failed(std::string("cannot open it: ") + std::strerror(errno));
    std::string header;
    if (!std::getline(in, header) || header != "arvex-sim-memory 1")
        return failed("it is not a simulated box's memory file");
    // Every region is read into loaded first and moved into the boxes only after all checks pass,
    // so a failed load leaves memory unchanged.
    std::vector<std::vector<std::vector<std::uint8_t>>> loaded;  // [box * 2 + target][region]
    for (std::size_t b = 0; b < boxes_.size(); ++b)
        for (int t = 0; t < 2; ++t) {
            const BoxMemory& memory = boxes_[b].targets[t];
            auto& images = loaded.emplace_back();
            for (std::size_t r = 0; r < memory.images().size(); ++r) {
                std::string word;
                std::size_t box = 0, target = 0, bytes = 0;
                std::uint32_t start = 0, size = 0;
                in >> word >> box >> target >> start >> size >> bytes;
                const SimRegion& region = memory.layout().regions[r];
                if (!in || word != "region") return failed("it is cut short or damaged");
                // Each region line must match this box's index, target, region start and size, and
                // image length, in the order saveMemory writes them.
                if (box != b || target != static_cast<std::size_t>(t) || start != region.start ||
                    size != region.size || bytes != memory.images()[r].size())
                    return failed("it was saved from a box of another layout");
                // The formatted reads stop before the newline; this consumes it so the raw bytes
                // start right after.
                in.get();  // the line's end
                std::vector<std::uint8_t> image(bytes);
                in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(bytes));
                if (!in) return failed("it is cut short");
                images.push_back(std::move(image));
            }
        }
    for (std::size_t b = 0; b < boxes_.size(); ++b)
        for (int t = 0; t < 2; ++t) boxes_[b].targets[t].images() = std::move(loaded[b * 2 + t]);
    return true;
}

}  // namespace sim
