#include "cli/interrupt.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "base/temporary_files.h"
#include "platform/interrupt_signals.h"

namespace cli {
namespace {

struct Cleanups {
    std::mutex mutex;
    std::map<unsigned long, std::function<void()>> byId;  // ids grow: newest last
    unsigned long nextId = 1;
};

Cleanups& cleanups() {
    // Process-wide: signals are. Never destroyed: the waiting thread may use it at exit.
    static Cleanups* instance = new Cleanups;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    return *instance;
}

void cleanUpAndExit() {
    Cleanups& all = cleanups();
    std::unique_lock lock(all.mutex);
    // Taken out under the lock, run without it: a clean-up may take locks of its own.
    auto pending = std::move(all.byId);
    all.byId.clear();
    lock.unlock();
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) it->second();
    base::removeTemporaryFilesForExit();  // a half-written download or state file
    std::fflush(nullptr);
    platform::endProcessNow(kInterruptedExitCode);
}

}  // namespace

void installInterruptHandling() {
    platform::callOnInterrupt(cleanUpAndExit);
}

CleanupRegistration::CleanupRegistration(std::function<void()> cleanup) {
    Cleanups& all = cleanups();
    std::lock_guard lock(all.mutex);
    id_ = all.nextId++;
    all.byId.emplace(id_, std::move(cleanup));
}

CleanupRegistration::~CleanupRegistration() {
    Cleanups& all = cleanups();
    std::lock_guard lock(all.mutex);
    all.byId.erase(id_);
}

}  // namespace cli
