// The child-process helper on Windows: CreateProcessW with a quoted command line, anonymous pipes drained by
// threads of their own (they cannot be polled), and Ctrl+Break sent to the child's own process group.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "support/child_process.h"

namespace testsupport {
namespace {

// A text for the child's command line or environment. The child's C runtime turns them back into its argv
// and environment in the ANSI code page, so the bytes a test gives arrive unchanged, as exec passes them.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), converted.data(), size);
    return converted;
}

// A path, converted as the project converts paths for the system (std::filesystem).
std::wstring widePath(const std::string& path) {
    return std::filesystem::path(path).wstring();
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// This process's environment block with the extra variables set (names compare without case, as there).
std::wstring environmentBlock(const Environment& extra) {
    std::vector<std::wstring> entries;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text = entry;
        // Entries such as "=C:=C:\folder" start with '=': their name runs to the second one.
        const std::wstring name = text.substr(0, text.find(L'=', 1));
        bool replaced = false;
        for (const auto& [extraName, value] : extra) replaced = replaced || sameName(wide(extraName), name);
        if (!replaced) entries.push_back(text);
    }
    ::FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : extra) entries.push_back(wide(name) + L"=" + wide(value));
    // In the order the system keeps them: by name, without regard to case.
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                      static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    return block + L'\0';
}

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset(HANDLE h = nullptr) {
        if (value != nullptr) ::CloseHandle(value);
        value = h;
    }
};

// Held from making a child's inherited ends until they are closed here: a child started meanwhile on
// another thread would inherit them too and keep the pipes open past the end of the child they belong to.
std::mutex& creationLock() {
    static std::mutex lock;
    return lock;
}

// A pipe whose child's end is inherited and whose own end is not.
bool makePipe(Handle& parentEnd, Handle& childEnd, bool childReads) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherited, 0)) return false;
    parentEnd.reset(childReads ? write : read);
    childEnd.reset(childReads ? read : write);
    ::SetHandleInformation(parentEnd.value, HANDLE_FLAG_INHERIT, 0);
    return true;
}

HANDLE inheritedFile(const std::string& path, bool forWriting) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// This process takes the Ctrl+C it sends a child (it shares the child's console for that moment) and goes on.
// A handler, not the "ignore Ctrl+C" flag: children inherit that flag, and it would keep the event from them.
BOOL WINAPI keepRunningOnCtrlC(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

void letChildrenTakeCtrlC() {
    static const bool once = [] {
        ::SetConsoleCtrlHandler(keepRunningOnCtrlC, TRUE);
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        return true;
    }();
    (void)once;
}

// GenerateConsoleCtrlEvent reaches only processes on the caller's console, and a test run may have none (its
// output on a file or a pipe, as under ctest). So a watched child has a hidden console of its own, and this
// process joins it for the moment of sending Ctrl+C to all its processes, then goes back to its own (if it
// had one). Ctrl+C rather than Ctrl+Break to the child's own group: Wine 8 delivers only Ctrl+C, and a
// console of its own keeps the event from every other process.
bool sendCtrlC(DWORD child) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    const bool sent = ::AttachConsole(child) && ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    ::FreeConsole();
    ::AttachConsole(ATTACH_PARENT_PROCESS);
    // Joining a console points the standard handles at it; this process's output stays where it was.
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, err);
    return sent;
}

// A thread that reads one pipe to its end into a text, telling waiters about every piece.
class Drain {
public:
    Drain(HANDLE pipe, std::string& into, std::mutex& lock, std::condition_variable& changed)
        : pipe_(pipe), thread_([this, &into, &lock, &changed] {
              char buffer[4096];
              DWORD got = 0;
              while (::ReadFile(pipe_.value, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                  std::lock_guard<std::mutex> hold(lock);
                  into.append(buffer, got);
                  changed.notify_all();
              }
              std::lock_guard<std::mutex> hold(lock);
              ended_ = true;
              changed.notify_all();
          }) {}
    ~Drain() { finish(); }
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    bool ended() const { return ended_; }  // read under the lock given

private:
    Handle pipe_;
    bool ended_ = false;
    std::thread thread_;
};

struct Started {
    Handle process;
    DWORD id = 0;
};

// Starts the child with the standard handles given (nullptr: the NUL device).
bool start(Started& started, const std::string& program, const std::vector<std::string>& arguments,
           const ChildOptions& options, HANDLE input, HANDLE output, HANDLE errors, DWORD flags) {
    Handle nul(inheritedFile("NUL", true));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input != nullptr ? input : nul.value;
    startup.hStdOutput = output != nullptr ? output : nul.value;
    startup.hStdError = errors != nullptr ? errors : nul.value;
    std::wstring commandLine = wide(windowsCommandLine(program, arguments));
    std::wstring environment = environmentBlock(options.environment);
    const std::wstring folder = widePath(options.folder);
    PROCESS_INFORMATION created{};
    // A program named without a folder is looked for as the system does (PATH) when no name is given apart.
    const bool bare = program.find_first_of("/\\") == std::string::npos;
    if (!::CreateProcessW(bare ? nullptr : widePath(program).c_str(), commandLine.data(), nullptr, nullptr,
                          TRUE, flags | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                          folder.empty() ? nullptr : folder.c_str(), &startup, &created))
        return false;
    ::CloseHandle(created.hThread);
    started.process.reset(created.hProcess);
    started.id = created.dwProcessId;
    return true;
}

int exitCodeOf(HANDLE process) {
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return -1;
    return static_cast<int>(code);
}

}  // namespace

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options) {
    ChildRun run;
    Handle outputOwn, outputChild, errorsOwn, errorsChild, inputOwn, inputChild;
    std::unique_lock<std::mutex> creating(creationLock());
    if (!makePipe(outputOwn, outputChild, false)) return run;
    if (options.errorsApart && !makePipe(errorsOwn, errorsChild, false)) return run;
    if (!options.inputFile.empty()) {
        inputChild.reset(inheritedFile(options.inputFile, false));
        if (inputChild.value == nullptr) return run;
    } else if (!makePipe(inputOwn, inputChild, true)) {
        return run;
    }
    Started started;
    const bool ok = start(started, program, arguments, options, inputChild.value, outputChild.value,
                          options.errorsApart ? errorsChild.value : outputChild.value, 0);
    inputChild.reset();
    outputChild.reset();
    errorsChild.reset();
    creating.unlock();
    if (!ok) return run;
    std::mutex lock;
    std::condition_variable changed;
    {
        std::thread writer([&inputOwn, &options] {
            DWORD put = 0;
            for (std::size_t written = 0; written < options.input.size(); written += put) {
                const DWORD size =
                    static_cast<DWORD>(std::min<std::size_t>(options.input.size() - written, 65536));
                if (!::WriteFile(inputOwn.value, options.input.data() + written, size, &put, nullptr)) break;
            }
            inputOwn.reset();
        });
        Drain output(outputOwn.value, run.output, lock, changed);
        outputOwn.value = nullptr;  // the drain owns it now
        std::unique_ptr<Drain> errors;
        if (errorsOwn.value != nullptr) {
            errors = std::make_unique<Drain>(errorsOwn.value, run.errors, lock, changed);
            errorsOwn.value = nullptr;
        }
        writer.join();
    }
    run.status = exitCodeOf(started.process.value);
    return run;
}

class WatchedChild::Process {
public:
    Started started;
    std::mutex lock;
    std::condition_variable changed;
    std::string incoming;  // filled by the drain, under the lock
    std::string said;      // what the test has seen
    std::unique_ptr<Drain> drain;
    bool reaped = false;
    int status = -1;

    ~Process() {
        if (started.process.value != nullptr && !reaped) {
            ::TerminateProcess(started.process.value, 1);
            ::WaitForSingleObject(started.process.value, INFINITE);
        }
        drain.reset();
    }

    void takeIncoming() {
        std::lock_guard<std::mutex> hold(lock);
        said = incoming;
    }
};

WatchedChild::WatchedChild(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options)
    : process_(std::make_unique<Process>()) {
    letChildrenTakeCtrlC();
    std::lock_guard<std::mutex> creating(creationLock());
    Handle own, child;
    if (!makePipe(own, child, false)) return;
    if (!start(process_->started, program, arguments, options, nullptr,
               options.errorsApart ? nullptr : child.value, child.value, CREATE_NEW_CONSOLE))
        return;
    child.reset();
    process_->drain =
        std::make_unique<Drain>(own.value, process_->incoming, process_->lock, process_->changed);
    own.value = nullptr;
}

WatchedChild::~WatchedChild() = default;

bool WatchedChild::started() const {
    return process_->started.process.value != nullptr;
}

long WatchedChild::id() const {
    return static_cast<long>(process_->started.id);
}

const std::string& WatchedChild::said() const {
    return process_->said;
}

bool WatchedChild::waitForOutput(const std::string& words) {
    if (!started()) return false;
    std::unique_lock<std::mutex> hold(process_->lock);
    const auto heard = [&] {
        return process_->incoming.find(words) != std::string::npos || process_->drain->ended();
    };
    const bool woke = process_->changed.wait_for(hold, std::chrono::minutes(1), heard);
    process_->said = process_->incoming;
    return woke && process_->incoming.find(words) != std::string::npos;
}

int WatchedChild::stopAndWait(Stop) {
    if (!started() || process_->reaped) return -1;
    if (!sendCtrlC(process_->started.id)) return -1;
    // A child the event did not reach would hang the test run: after a minute it is ended, and -1 says so.
    if (::WaitForSingleObject(process_->started.process.value, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process_->started.process.value, 1);
        wait();
        return -1;
    }
    return wait();
}

int WatchedChild::wait() {
    if (!started()) return -1;
    if (process_->reaped) return process_->status;
    process_->status = exitCodeOf(process_->started.process.value);
    process_->reaped = true;
    process_->drain->finish();
    process_->takeIncoming();
    return process_->status;
}

long currentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace testsupport
