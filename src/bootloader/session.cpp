/*
 * Keeps the state of one box session and guards the parts that another thread may touch.
 * Construction runs initialise and then installs the event callback. The accessors answer busy
 * while the worker runs, except on a thread that is inside this session's event callback, which
 * postEvent records. Each piece of shared state has its own mutex: the callback and last event,
 * the threads inside the callback, the first failure, and the per-target packet counts. Phase
 * progress is packed into one atomic word, so a reader sees phase, processor and percent together.
 */
#include "bootloader/session.h"

#include <algorithm>

namespace bootloader {

namespace {

// The key is zero-filled first, so a null or short key leaves the tail zero. A length of 5 fills
// bytes 0..4 and leaves 5..15 zero; a length of 20 copies only the first 16.
void setKey(std::array<std::uint8_t, 16>& key, const std::uint8_t* data, std::size_t length) {
    key.fill(0);
    if (data != nullptr) std::copy_n(data, std::min<std::size_t>(length, key.size()), key.begin());
}

}  // namespace

BootLoader::BootLoader(std::shared_ptr<hid::Backend> backend, EventCallback eventCallback,
                       std::string devicePath)
    : discovery_(std::move(backend), std::move(devicePath)) {
    (void)initialise();  // no worker runs yet: it cannot be refused
    // initialise clears callback_, so the constructor's callback has to be installed after it or
    // it would be lost.
    setEventCallback(std::move(eventCallback));
}

BootLoader::~BootLoader() {
    std::lock_guard lock(workerMutex_);
    // Blocks until a running worker returns, so the worker does not outlive the session it works
    // on.
    if (worker_.joinable()) worker_.join();
}

int BootLoader::initialise() {
    readStatus = IdentityReadStatus::none;
    // The key starts as all 0xFF here, while setKey fills the unused bytes with zero.
    identityKey.fill(0xFF);
    connected = 0;
    discoveryResult = 0;
    target = 0;
    identity = {};
    lastResult = 0;
    resetRequested = 0;
    eraseUserDataRequested = 0;
    {
        std::lock_guard lock(eventMutex_);
        callback_ = nullptr;
        event_ = Event{};
    }
    // A repeated initialise keeps an existing binding, and with it the memory map and scratch
    // tables, which bindSystemLibraries would reset.
    if (!discovery_.state().systemLibrariesBound)
        (void)bindSystemLibraries();  // a failure stays in the state
    progress = 0;
    programStatus = ProgramStatus::idle;
    // Options become the worker-thread bit alone, which clears any dual, write-protected or
    // finish-command bit set earlier.
    options = kOptionWorkerThread;
    return 0;
}

void BootLoader::setEventCallback(EventCallback eventCallback) {
    std::lock_guard lock(eventMutex_);
    callback_ = std::move(eventCallback);
}

// The identity read uses the key on the worker: changing it meanwhile is refused like any setting.
AccessResult BootLoader::setIdentityKey(const std::uint8_t* data, std::size_t length) {
    if (isBusy()) return AccessResult::busy;
    setKey(identityKey, data, length);
    return AccessResult::ok;
}

bool BootLoader::inCallbackHere() const {
    std::lock_guard lock(callbackThreadsMutex_);
    return std::find(callbackThreads_.begin(), callbackThreads_.end(), std::this_thread::get_id()) !=
           callbackThreads_.end();
}

bool BootLoader::isBusy() {
    // A thread running this session's callback gets false. This lets the callback read and change
    // settings while the worker that posted the event is still running.
    if (inCallbackHere()) return false;
    return isWorkerRunning();
}

AccessResult BootLoader::selectTarget(std::int32_t t) {
    if (isBusy()) return AccessResult::busy;
    if (t != 0 && t != 1) return AccessResult::badIndex;
    target = t;
    return AccessResult::ok;
}

AccessResult BootLoader::setOptions(const std::uint8_t* value) {
    if (value == nullptr) return AccessResult::missingArgument;
    if (isBusy()) return AccessResult::busy;
    options = *value;
    return AccessResult::ok;
}

AccessResult BootLoader::getOptions(std::uint8_t* out) {
    if (out == nullptr) return AccessResult::missingArgument;
    if (isBusy()) return AccessResult::busy;
    *out = options;
    return AccessResult::ok;
}

AccessResult BootLoader::getField(int index, BootLoaderField* out) {
    if (out == nullptr) return AccessResult::missingArgument;
    if (isBusy()) return AccessResult::busy;
    // The index splits into a table number in the high bits and a target in the low byte. 0x101
    // gives identity[1], 0x200 gives an empty field, and 0x102 or 0x300 give badIndex.
    const int table = index >> 8;
    const int t = index & 0xFF;
    if ((table != 1 && table != 2) || (t != 0 && t != 1)) return AccessResult::badIndex;
    *out = table == 1 ? identity[t] : BootLoaderField{};
    return AccessResult::ok;
}

AccessResult BootLoader::clearIdentity() {
    // Releasing the image buffers under a running read would pull memory from under the worker.
    if (isBusy()) return AccessResult::busy;
    connected = 0;
    disconnect();
    // The scratch arrays are zeroed in place, not resized.
    for (IdentityScratch& scratch : tables_.scratch) {
        scratch.reference.fill(0);
        scratch.serial = 0;
        scratch.reseller.fill(0);
    }
    for (BootLoaderField& field : identity) {
        field.reference.clear();
        field.serial.clear();
        field.date.clear();
        field.reseller.clear();
    }
    return AccessResult::ok;
}

void BootLoader::postEvent(std::int32_t kind, std::int32_t code, std::int32_t operation,
                           const std::string& text, std::int32_t extra) {
    // The callback is copied under eventMutex_ and called after the lock is dropped. The callback
    // can therefore call lastEvent or setEventCallback without blocking on that mutex.
    EventCallback callback;
    {
        std::lock_guard lock(eventMutex_);
        // With no callback installed, event_ is not updated either, so lastEvent keeps the
        // previous event.
        if (!callback_) return;
        callback = callback_;
        event_ = Event{kind, code, operation, text, extra};
    }
    const std::thread::id here = std::this_thread::get_id();
    {
        std::lock_guard lock(callbackThreadsMutex_);
        // A nested post from inside the callback pushes the same id again. The erase below removes
        // one entry per return, so the thread stays marked until its outermost callback returns.
        callbackThreads_.push_back(here);
    }
    callback(kind, code, operation, text, extra);
    {
        std::lock_guard lock(callbackThreadsMutex_);
        callbackThreads_.erase(std::find(callbackThreads_.begin(), callbackThreads_.end(), here));
    }
}

base::PhaseProgress BootLoader::phaseProgress() const {
    const std::uint32_t packed = phaseProgress_.load();
    // The word holds phase << 16 | processor << 8 | percent. For example, 0x00020164 unpacks to
    // phase 2, percent 0x64 (100) and processor 1.
    return {static_cast<base::ProgressPhase>(packed >> 16), static_cast<int>(packed & 0xFF),
            static_cast<int>((packed >> 8) & 0xFF)};
}

void BootLoader::beginPhase(base::ProgressPhase phase) {
    // Any target other than 1 is recorded as processor 0. Phase 1 with target 1 stores 0x00010100,
    // at 0 percent.
    const auto processor = static_cast<std::uint32_t>(target == 1 ? 1 : 0);
    phaseProgress_.store(static_cast<std::uint32_t>(phase) << 16 | processor << 8);
}

void BootLoader::advancePhase(int percent) {
    const std::uint32_t packed = phaseProgress_.load();
    // The value is clamped and then stored only when it is above the current percent. At 40, a
    // call with 30 changes nothing and 150 stores 100; the phase and processor bytes are kept.
    const auto clamped = static_cast<std::uint32_t>(std::clamp(percent, 0, 100));
    // Only the thread running the operation writes, so the reading cannot change between the load and here.
    if (clamped > (packed & 0xFF)) phaseProgress_.store((packed & ~std::uint32_t{0xFF}) | clamped);
}

Event BootLoader::lastEvent() const {
    std::lock_guard lock(eventMutex_);
    return event_;
}

std::uint8_t BootLoader::findDevice() {
    return discovery_.findDevice(
        [this](const std::string& text) { postEvent(kEventError, kEventMissingEntryPoint, 0, text, 0); });
}

bool BootLoader::isDevicePresent() {
    // A running worker counts as present without an attempt to open the device path.
    if (isWorkerRunning()) return true;
    return discovery_.canOpenDevicePath();
}

void BootLoader::diagnostic(int level, const std::string& text) const {
    if (tables_.diagnosticHook) tables_.diagnosticHook(level, text);
}

hid::BindingError BootLoader::bindSystemLibraries() {
    // The scratch tables are reset even when binding fails. The device path and memory map are
    // reset only after a successful bind.
    tables_.scratch = {};
    const hid::BindingError code = discovery_.bindFacilities();
    if (code != hid::BindingError::ok) return code;
    discovery_.forgetDevicePath();
    tables_.map = MemoryMap{};
    return hid::BindingError::ok;
}

void BootLoader::disconnect() {
    releaseImages();
    discovery_.forgetDevicePath();
}

base::Status BootLoader::lastFailure() const {
    std::lock_guard lock(failureMutex_);
    return lastFailure_;
}

void BootLoader::noteFailure(const base::Status& failure) {
    std::lock_guard lock(failureMutex_);
    // The first failure wins: while one is stored, later failures are dropped.
    if (lastFailure_.ok()) lastFailure_ = failure;
}

PacketCounts BootLoader::lastProgramCounts(int target) const {
    std::lock_guard lock(countsMutex_);
    // Any target other than 1 maps to slot 0, so the index stays within the two-element array.
    return programCounts_[target == 1 ? 1 : 0];
}

void BootLoader::storeProgramCounts(int target, const PacketCounts& counts) {
    std::lock_guard lock(countsMutex_);
    programCounts_[target == 1 ? 1 : 0] = counts;
}

}  // namespace bootloader
