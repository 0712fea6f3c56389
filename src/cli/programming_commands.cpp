// arvex-cli identify, flash, read, erase-user-data and reset: the box-facing operations of the updater,
// run on the session's worker thread as the window runs them.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/console_view.h"
#include "app/identity_check.h"
#include "app/update_account.h"
#include "arvex/config.h"
#include "base/printable.h"
#include "bootloader/frames.h"
#include "bootloader/hex_loader.h"
#include "bootloader/identity_decoder.h"
#include "bootloader/packet_writer.h"
#include "bootloader/programming.h"
#include "bootloader/read_answer.h"
#include "bootloader/session.h"
#include "bootloader/tables.h"
#include "bootloader/transfer.h"
#include "cli/backend_choice.h"
#include "cli/backup_step.h"
#include "cli/box_pick.h"
#include "cli/box_wait.h"
#include "cli/commands.h"
#include "cli/fleet_commands.h"
#include "cli/interrupt.h"
#include "cli/run_account.h"
#include "hid/discovery.h"

namespace cli {

namespace {

using namespace bootloader;

// The outcome of parse: the options a command accepts, its positional words, and a complaint in
// `error`, which, when not empty, means the arguments must be refused.
struct ParsedArguments {
    // Stays 0 when `--target` is given a value other than "0" or "1"; `error` says so.
    int target = 0;
    bool dual = false;
    bool verify = false;
    bool force = false;
    FleetChoice fleet;
    BackupChoice backup;
    std::string output;
    // Every argument that is not an option, in order, including a lone "-", which the size check
    // in parse keeps out of the unknown-option branch.
    std::vector<std::string> words;
    // Each new complaint overwrites the one before, so after "--target 2 --bogus" only the unknown
    // option is reported.
    std::string error;
};

// Accepts exactly the options a command names.
ParsedArguments parse(const std::vector<std::string>& arguments, bool takesTarget, bool takesDual,
                      bool takesVerify, bool takesOutput) {
    // Each option is matched only when the command's flag allows it; anything else that starts
    // with '-' becomes an error. Among this file's callers only flash passes `takesVerify`, so
    // that flag also admits --force, --all, --wait-new and the backup options.
    ParsedArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // An option that needs a value but ends the list does not match its branch: a trailing
        // "--target" falls through and is reported as an unknown option.
        const bool hasValue = i + 1 < arguments.size();
        if (takesTarget && word == "--target" && hasValue) {
            const std::string& value = arguments[++i];
            // Parsing goes on after a bad value, so a later word can still add to `words` or
            // replace the message.
            if (value != "0" && value != "1") parsed.error = "--target takes 0 or 1, not '" + value + "'";
            parsed.target = value == "1" ? 1 : 0;
        } else if (takesDual && word == "--dual") {
            parsed.dual = true;
        } else if (takesVerify && word == "--verify") {
            parsed.verify = true;
        } else if (takesVerify && word == "--force") {
            parsed.force = true;
        } else if (takesVerify && (word == "--all" || word == "--wait-new")) {
            (word == "--all" ? parsed.fleet.all : parsed.fleet.waitNew) = true;
        } else if (takesVerify && takeBackupOption(arguments, i, parsed.backup, parsed.error)) {
            // --backup, --backup-dir DIR
        } else if (takesOutput && (word == "-o" || word == "--output") && hasValue) {
            parsed.output = arguments[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.words.push_back(word);
        }
    }
    return parsed;
}

// The usage error for arguments that do not fit: the parser's own complaint, else the words' count.
ExitCode badArguments(const GlobalOptions& options, const char* command, const ParsedArguments& parsed,
                      std::size_t words) {
    // The parser's message wins. Otherwise a surplus word is named: flash takes one word, so
    // "flash a.hex b.hex" names 'b.hex'. With too few words the message is "missing argument".
    if (!parsed.error.empty()) return usageError(*options.events, command, parsed.error);
    if (parsed.words.size() > words)
        return usageError(*options.events, command, "unexpected argument '" + parsed.words[words] + "'");
    return usageError(*options.events, command, "missing argument");
}

// A connected session on the chosen backend, addressing one target (or both with dual).
class BoxSession {
public:
    // Members are built in declaration order, so `choice_` is ready before `pick_` asks it for the
    // backend, and `pick_` before `session_` takes its path. When the backend choice fails,
    // pickBox is not called and the pick carries a usage code.
    BoxSession(const GlobalOptions& options, int target, bool dual)
        : events_(*options.events),
          quiet_(options.quiet),
          choice_(options),
          pick_(choice_.ok() ? pickBox(options, choice_.backend()) : BoxPick{{}, ExitCode::usage}),
          session_(choice_.backend(), {}, pick_.path) {
        // The checks run in order and the first failure returns at once, leaving the session
        // unconnected; `error_` and `exitCode_` then carry what fail() reports.
        if (!choice_.ok()) {
            error_ = choice_.error();
            exitCode_ = ExitCode::usage;
            return;
        }
        // `error_` stays empty here, so fail() returns the code without a second message.
        if (pick_.code != ExitCode::done) {  // pickBox has said why
            exitCode_ = pick_.code;
            return;
        }
        // A fresh session runs nothing, so no setting is refused.
        (void)session_.setIdentityKey(arvex::config::kIdentityKey.data(), arvex::config::kIdentityKey.size());
        // The worker-thread bit is always set, so run() can start an operation and poll it; --dual
        // adds the dual bit.
        const std::uint8_t bits = kOptionWorkerThread | (dual ? kOptionDual : 0);
        (void)session_.setOptions(&bits);
        // A target the session rejects is a usage error rather than a device failure.
        if (session_.selectTarget(target) != AccessResult::ok) {
            exitCode_ = ExitCode::usage;
            error_ = "target " + std::to_string(target) + " does not exist: use 0 or 1";
            return;
        }
        // Progress of the wait goes to stderr unless -q; no FILE is passed when quiet.
        if (!waitForBox(session_, options.waitSeconds, options.quiet ? nullptr : stderr)) {
            exitCode_ = ExitCode::noBox;
            error_ = std::string("no Arvex box found (USB ") + hid::deviceMatchPattern + ") within " +
                     std::to_string(options.waitSeconds) + " s";
            // The session's own failure text is appended only when `discoveryResult` is 1.
            if (const base::Status cause = session_.lastFailure();
                !cause.ok() && session_.discoveryResult == 1)
                error_ += ": " + cause.cause();
            return;
        }
        events_.found(session_.devicePath());
        const MemoryMap& map = session_.memoryMap();
        // A map with neither a packet size nor a region counts as no answer; `exitCode_` keeps its
        // default, so fail() reports this with ExitCode::failed.
        if (map.packetDataSize == 0 && map.regionCount == 0) error_ = "the box did not answer the query";
    }

    // `exitCode_` is still `failed` only when no early return changed it, so together with an
    // empty `error_` this means every constructor step passed.
    bool ok() const { return error_.empty() && exitCode_ == ExitCode::failed; }
    const Events& events() const { return events_; }
    // The message and exit code for a session that could not be made.
    ExitCode fail() const;
    BootLoader& session() { return session_; }

    // Runs an operation on the worker and waits for it, with a progress bar per phase on a terminal.
    int run(int operation, const char* caption) {
        // An operation the session refuses to start returns the start's code without showing any
        // progress.
        if (const StartOutcome started = session_.startOperation(operation); !started.ok())
            return started.code();
        // Without a caption the report is built but never shown; with one, the bar is drawn only
        // on a terminal.
        ProgressReport progress(events_, session_.devicePath(), caption != nullptr ? caption : "operation",
                                caption != nullptr && terminalBar());
        // Polls the worker every 50 ms until it stops, redrawing the phase progress each time.
        while (session_.isWorkerRunning()) {
            if (caption != nullptr) progress.show(session_.phaseProgress());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (caption != nullptr) progress.show(session_.phaseProgress());  // where the operation ended
        // The worker's result once it has stopped; 0 is treated as success by the callers.
        return session_.lastResult;
    }
    // Whether progress bars go to stdout: a terminal, not -q.
    bool terminalBar() const { return !quiet_ && isatty(fileno(stdout)) != 0; }

private:
    const Events& events_;
    bool quiet_;
    BackendChoice choice_;  // outlives the session, so the simulated memory is saved after its last write
    BoxPick pick_;
    BootLoader session_;
    std::string error_;
    // The default doubles as the mark that no early exit happened: see ok().
    ExitCode exitCode_ = ExitCode::failed;
};

// The message goes through reportFailure with its default exit code.
ExitCode fail(const GlobalOptions& options, const std::string& message) {
    return reportFailure(*options.events, message);
}

// Without a message the code is returned silently, as after pickBox, which has already reported.
ExitCode BoxSession::fail() const {
    if (!error_.empty()) return reportFailure(events_, error_, exitCode_);
    return exitCode_;
}

// The machine-readable twin of printIdentity, giving both the hardware version as shown and the
// raw stored text.
void reportIdentity(const Events& events, const std::string& box, int target, const BootLoaderField& field) {
    events.emit(Events::event("identity", box)
                    .number("target", target)
                    .text("reference", field.reference)
                    .text("serial", field.serial)
                    .text("date", field.date)
                    .text("reseller", field.reseller)
                    .text("firmwareVersion", field.firmwareVersion)
                    .text("hardwareVersion", app::hardwareVersionShown(field.hardwareVersion))
                    .text("hardwareVersionRaw", field.hardwareVersion));
}

// The hardware version as the window shows it (the stored value minus one).
void printIdentity(const BootLoaderField& field) {
    // Kept in a local so that the row below can point at it like the field's own strings.
    const std::string hardwareVersion = app::hardwareVersionShown(field.hardwareVersion);
    // Pointers, not copies: every pointed-to string outlives the loop below.
    const std::pair<const char*, const std::string*> rows[] = {
        {"Reference", &field.reference},
        {"Serial number", &field.serial},
        {"Date", &field.date},
        {"Reseller", &field.reseller},
        {"Firmware version", &field.firmwareVersion},
        {"Hardware version", &hardwareVersion},
    };
    // Labels are left-aligned in 17 columns; each text is made printable, then converted from
    // CP1252 to UTF-8 for the terminal.
    for (const auto& [label, text] : rows)
        std::printf("  %-17s %s\n", label, app::cp1252ToUtf8(base::printable(*text)).c_str());
}

// Accepts only --dual; the session is opened on target 0 and one identity read covers both
// processors when dual.
ExitCode identify(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse(arguments, false, true, false, false);
    if (!parsed.error.empty() || !parsed.words.empty()) return badArguments(options, "identify", parsed, 0);
    BoxSession box(options, 0, parsed.dual);
    if (!box.ok()) return box.fail();
    box.run(kOpReadIdentity, nullptr);
    // One read status covers both targets, so a failed read stops before anything is printed.
    if (box.session().readStatus != IdentityReadStatus::done)
        return fail(options, "reading the identity failed (status " +
                                 std::to_string(base::code(box.session().readStatus.load())) + ")");
    for (int target = 0; target < (parsed.dual ? 2 : 1); ++target) {
        BootLoaderField field;
        // The field number is 0x100 plus the target: 0x100 for target 0, 0x101 for target 1.
        if (box.session().getField(0x100 + target, &field) != AccessResult::ok)
            return fail(options, "reading the identity of target " + std::to_string(target) + " failed");
        std::printf("target %d\n", target);
        printIdentity(field);
        reportIdentity(box.events(), box.session().devicePath(), target, field);
    }
    return ExitCode::done;
}

// Regions and extents that programming writes for a target, in device address units.
struct Span {
    // Index into the map's regions and images, so buffers can be indexed by it directly.
    std::size_t region;
    std::uint32_t start;
    // A count in address units; bytes are units times the map's bytes per address.
    std::uint64_t units;
};

// Skips regions of type 3. While the write-protected-area option bit is clear, it also skips
// regions starting past kLastUnprotectedAddress and cuts the rest to end there inclusive. For
// example, were that address 0x1FFF, a region at 0x1800 would keep at most 0x800 units. Target 0
// is further capped at kTarget0ProgramSpan; target 1 keeps its whole size.
std::vector<Span> programmedSpans(const MemoryMap& map, int target, std::uint8_t options) {
    std::vector<Span> spans;
    const bool protect = (options & kOptionWriteProtectedArea) == 0;
    for (std::size_t r = 0; r < std::min<std::size_t>(map.regionCount, kMaxRegions); ++r) {
        const Region& region = map.regions[r];
        // Skipping regions that start past the limit keeps the subtraction below from going
        // negative.
        if (region.type == 3 || (protect && region.start > kLastUnprotectedAddress)) continue;
        std::uint64_t units =
            target == 1 ? region.size : std::min<std::uint32_t>(region.size, kTarget0ProgramSpan);
        if (protect)
            units = std::min<std::uint64_t>(units, std::uint64_t{kLastUnprotectedAddress} + 1 - region.start);
        spans.push_back({r, region.start, units});
    }
    return spans;
}

// Reads the programmed spans back through the bootloader and compares them with the loaded image.
// `loaded`: what the image left out, named beside the comparison.
ExitCode verify(const GlobalOptions& options, BootLoader& session, const MemoryMap& expected, int target,
                const ImageAccounting& loaded) {
    // Uses the session's current options, so the spans match what the programming run just wrote.
    const std::vector<Span> spans = programmedSpans(expected, target, session.options);
    const std::size_t unitBytes = expected.bytesPerAddress;
    // Sized by kMaxRegions so each span's region number indexes its buffer; regions not programmed
    // keep empty buffers.
    std::vector<std::vector<std::uint8_t>> readBack(kMaxRegions);
    // Marks bytes that some answer covered; a byte never covered counts as a difference even if
    // zero matches the image.
    std::vector<std::vector<bool>> seen(kMaxRegions);
    std::vector<std::size_t> regions;
    for (const Span& span : spans) {
        readBack[span.region].assign(span.units * unitBytes, 0);
        seen[span.region].assign(span.units * unitBytes, false);
        regions.push_back(span.region);
    }
    ProgressReport progress(*options.events, session.devicePath(), "Verification",
                            !options.quiet && isatty(fileno(stdout)) != 0);
    session.beginPhase(base::ProgressPhase::verification);
    // The callback runs once per answer; an answer that does not decode is ignored, leaving its
    // bytes unseen.
    const ReadMemoryOutcome outcome = readMemory(session, regions, 0, [&](const hid::Report& answer) {
        progress.show(session.phaseProgress());
        const std::optional<ReadAnswer> decoded = decodeReadAnswer(answer, expected.packetDataSize);
        if (!decoded) return;
        const std::uint32_t address = decoded->address;
        const std::size_t count = decoded->data.size();
        for (const Span& span : spans) {
            // Addresses are in address units, and a span covers [start, start + units).
            if (address < span.start || address >= span.start + span.units) continue;
            // With 2 bytes per address, an answer for start + 3 lands at byte offset 6.
            const std::size_t offset = (address - span.start) * unitBytes;
            // Bytes past the span's end are dropped rather than written out of range.
            for (std::size_t i = 0; i < count && offset + i < readBack[span.region].size(); ++i) {
                readBack[span.region][offset + i] = decoded->data[i];
                seen[span.region][offset + i] = true;
            }
            // An answer is stored in the first span that holds its address only.
            return;
        }
    });
    progress.show(session.phaseProgress());
    progress.endLine();
    if (!outcome.ok()) return fail(options, "verify: reading the box back failed: " + outcome.cause());
    std::size_t mismatches = 0, checked = 0;
    for (const Span& span : spans) {
        const auto& image = expected.images[span.region];
        // `checked` counts every byte compared, matching or not, so it equals the total size of
        // all spans.
        for (std::size_t i = 0; i < readBack[span.region].size(); ++i, ++checked) {
            if (seen[span.region][i] && readBack[span.region][i] == image[i]) continue;
            // Every difference is counted but only the first is printed, with its address in
            // device units (start + i / bytes per address).
            if (mismatches++ == 0)
                std::fprintf(stderr, "verify: first difference at 0x%08zX: box %02X, image %02X%s\n",
                             span.start + i / unitBytes, readBack[span.region][i], image[i],
                             seen[span.region][i] ? "" : " (not read)");
        }
    }
    if (mismatches != 0) return fail(options, "verify: " + std::to_string(mismatches) + " bytes differ");
    std::vector<ByteRange> compared;
    compared.reserve(spans.size());
    for (const Span& span : spans)
        compared.push_back({std::uint64_t{span.start} * unitBytes, (span.start + span.units) * unitBytes});
    std::printf("verify: %zu bytes match the image (%s, what target %d programs)\n", checked,
                describeRanges(compared, compared.size()).c_str(), target);
    // Losses can only remain here when --force let the image through reportLeftOut.
    if (loaded.losesData()) {
        const std::size_t shown = options.verbose ? SIZE_MAX : 3;
        std::printf("verify: not programmed (--force): %s\n", describeLosses(loaded, shown).c_str());
    }
    return ExitCode::done;
}

// Says what of the image will not reach the box: the routine part (outside the box's memory, the
// configuration region) as one line, every range under -v; data that would be lost refuses the image
// unless forced, and is then named as a warning. False: refused.
bool reportLeftOut(const GlobalOptions& options, const std::string& box, const std::string& file,
                   const ImageAccounting& accounting, bool force) {
    // Three ranges are named by default, all of them with -v.
    const std::size_t shown = options.verbose ? SIZE_MAX : 3;
    if (const std::string routine = describeRoutine(accounting, shown); !routine.empty()) {
        if (!options.quiet) std::printf("%s: not programmed: %s\n", file.c_str(), routine.c_str());
        // The routine part is logged even under -q, where it is not printed.
        options.events->log(box, file + ": not programmed: " + routine);
    }
    if (options.verbose && accounting.repeatedSameValue > 0)
        std::printf("%s: %llu bytes written twice with the same value\n", file.c_str(),
                    static_cast<unsigned long long>(accounting.repeatedSameValue));
    if (!accounting.losesData()) return true;
    const std::string losses = describeLossSentence(accounting, shown, force);
    // fail() prints the refusal, and the false return makes flash stop before the box is read
    // back, erased or written.
    if (!force) {
        fail(options, file + ": " + losses + "; the box was not touched; --force programs it anyway");
        return false;
    }
    // Forced: the loss is still shown on stderr and logged as a warning.
    std::fprintf(stderr, "arvex-cli: warning: %s: %s\n", file.c_str(), losses.c_str());
    options.events->log(box, file + ": " + losses, "warning");
    return true;
}

// The box's reference, serial and firmware version on a target, as an identity read finds them now (empty
// texts when the read fails: the account then shows "(none)").
app::UpdateAccount readAccountIdentity(BoxSession& box, int target) {
    // Runs a fresh identity read on the worker each time it is called. The fields are copied only
    // when both the read and the field access succeed, so a failure leaves the account's texts
    // empty.
    app::UpdateAccount account;
    box.run(kOpReadIdentity, nullptr);
    BootLoaderField field;
    if (box.session().readStatus == IdentityReadStatus::done &&
        box.session().getField(0x100 + target, &field) == AccessResult::ok) {
        account.reference = field.reference;
        account.serial = field.serial;
        account.firmwareBefore = field.firmwareVersion;
    }
    return account;
}

ExitCode flash(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse(arguments, true, false, true, false);
    if (!parsed.error.empty() || parsed.words.size() != 1) return badArguments(options, "flash", parsed, 1);
    // --all and --wait-new hand the whole job to flashEveryBox, which takes no --verify.
    const bool fleet = parsed.fleet.all || parsed.fleet.waitNew;
    if (fleet && parsed.verify)
        return usageError(*options.events, "flash", "--verify does not go with --all or --wait-new");
    const std::string& file = parsed.words[0];
    // The file is checked before any session is opened, in fleet mode too.
    if (const auto refusal = imageFileRefusal(file))
        return fail(options, "cannot open " + file + ": " + *refusal);
    // flashEveryBox's result is turned straight into the exit code.
    if (fleet)
        return static_cast<ExitCode>(
            flashEveryBox(options, file, parsed.target, parsed.force, parsed.fleet, parsed.backup));
    // Opened before the session, so a file that cannot be opened is reported without waiting for a
    // box.
    FileLineReader reader(file);
    if (!reader.isOpen()) return fail(options, "cannot open " + file);
    BoxSession box(options, parsed.target, false);
    if (!box.ok()) return box.fail();
    // Read before the load, as the window reads it: the information area lands in the image, so what the file
    // does not hold there is written back as it was.
    app::UpdateAccount account = readAccountIdentity(box, parsed.target);

    // The loader's own diagnostic texts are not shown: the sentences below say the same, in English.
    const HexLoadReport loaded = loadHexImageWithReport(box.session(), reader);
    // Everything is checked before the box is erased.
    if (loaded.lineCut)
        return fail(options, file + ": " + loaded.outcome.cause() + "; the box was not touched");
    // Each refusal below returns before the backup, the erase or the program run, which is why
    // every message says the box was not touched.
    if (loaded.outcome == HexResult::noColon)
        return fail(options, file + ": " + loaded.outcome.cause() + "; the box was not touched");
    if (loaded.outcome == HexResult::checksum)
        return fail(options, file + ": " + loaded.outcome.cause() +
                                 ": a record's checksum does not match; the box was not touched");
    // The second argument of imageRefusal is passed as true here.
    if (const auto refusal = imageRefusal(loaded, true))
        return fail(options, file + ": " + *refusal + "; the box was not touched");
    // reportLeftOut has already printed the refusal, so only the exit code is returned.
    if (!reportLeftOut(options, box.session().devicePath(), file, loaded.accounting, parsed.force))
        return ExitCode::failed;
    // A copy of the map as the loaded image left it, taken before programming, so verify compares
    // against what was meant to be written.
    const MemoryMap image = box.session().memoryMap();
    // The history record is started only once the image is accepted; every later exit finishes it
    // with success or a cause.
    RunRecord record(std::make_shared<HistoryLog>(), "flash", box.session().devicePath());
    record.localFile(file);
    record.entry().reference = app::cp1252ToUtf8(account.reference);
    record.entry().serial = app::cp1252ToUtf8(account.serial);
    record.entry().firmwareBefore = app::cp1252ToUtf8(account.firmwareBefore);
    // A failed backup stops the run before the erase; the record keeps the cause.
    const base::Result<std::string> backup = backupBeforeErase(box.session(), parsed.target, parsed.backup);
    if (!backup) {
        record.finish(false, backup.cause());
        return fail(options, backup.cause());
    }
    // An empty text means no backup file was made, so nothing is printed.
    if (!backup->empty() && !options.quiet) std::printf("backup: %s\n", backup->c_str());
    record.entry().backup = *backup;

    // Timing starts after the backup, so `took` covers programming, any verification and the final
    // identity read.
    const auto started = std::chrono::steady_clock::now();
    const auto tookSoFar = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     started);
    };
    int result = 0;
    {
        // Ctrl+C from here on leaves the box erased and partly written.
        const std::string where = box.session().devicePath();
        // Lives only for the program run: Ctrl+C in it records the account as interrupted and says
        // the box is partly programmed. After the block the registration is gone, so an interrupt
        // during verification no longer reports that.
        const CleanupRegistration interrupted([&account, &tookSoFar, &box, where] {
            app::UpdateAccount partly = account;
            partly.outcome = app::AccountOutcome::interrupted;
            partly.took = tookSoFar();
            noteRunAccount(partly);
            sayPartlyProgrammed(box.events(), where, partly.reference + " " + partly.serial);
        });
        result = box.run(kOpProgram, "Programming");
    }
    // Printed whether or not programming succeeded, to show how far it got.
    const PacketCounts counts = box.session().lastProgramCounts(parsed.target);
    std::printf("target %d: %d packets written, %d blank packets skipped, %d program-complete frames\n",
                parsed.target, counts.dataFrames, counts.skippedPackets, counts.completeFrames);
    // Both the worker's result and the program status must say success.
    if (result != 0 || box.session().programStatus != ProgramStatus::done) {
        const std::string failure = "programming failed [" + std::to_string(result) + "], status " +
                                    std::to_string(base::code(box.session().programStatus.load()));
        record.finish(false, failure);
        const ExitCode failed =
            fail(options, failure +
                              ": the box may be partly programmed: run the same command again to program "
                              "it fully");
        // The account is printed on failure too, with the time spent so far.
        account.took = tookSoFar();
        printRunAccount("flash", account);
        return failed;
    }
    ExitCode code = ExitCode::done;
    // Verification uses the snapshot taken before programming, not the map after the run.
    if (parsed.verify) code = verify(options, box.session(), image, parsed.target, loaded.accounting);
    // The account's second half: the identity as the box reports it now.
    account.firmwareAfter = readAccountIdentity(box, parsed.target).firmwareBefore;
    account.took = tookSoFar();
    // A failed verification marks the account failed, though the box was programmed.
    account.outcome = code == ExitCode::done ? app::AccountOutcome::done : app::AccountOutcome::failed;
    record.entry().firmwareAfter = app::cp1252ToUtf8(account.firmwareAfter.value_or(""));
    record.finish(code == ExitCode::done, code == ExitCode::done
                                              ? "programmed " + file
                                              : "programmed " + file + "; the verification failed");
    printRunAccount("flash", account);
    return code;
}

// Only --target and -o are accepted; no positional words.
ExitCode read(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse(arguments, true, false, false, true);
    if (!parsed.error.empty() || !parsed.words.empty()) return badArguments(options, "read", parsed, 0);
    if (parsed.output.empty()) return usageError(*options.events, "read", "-o FILE is missing");
    BoxSession box(options, parsed.target, false);
    if (!box.ok()) return box.fail();
    const MemoryMap& map = box.session().memoryMap();
    std::optional<std::size_t> first;
    // The first region that is not of type 3 is the one read.
    for (std::size_t r = 0; r < std::min<std::size_t>(map.regionCount, kMaxRegions) && !first; ++r)
        if (map.regions[r].type != 3) first = r;
    if (!first) return fail(options, "the box reports no programmable region");
    const std::size_t regions[] = {*first};
    // The callback does nothing: the data is taken from the map's image for that region once the
    // read ends.
    if (const ReadMemoryOutcome read = readMemory(box.session(), regions, 0, [](const hid::Report&) {});
        !read.ok())
        return fail(options, "reading the box failed: " + read.cause());
    const Region& region = map.regions[*first];
    const std::vector<std::uint8_t>& image = map.images[*first];
    // The region's size in bytes; the write below is limited to what the image holds.
    const std::size_t bytes = std::size_t{region.size} * map.bytesPerAddress;
    // An existing file is truncated, so it is replaced even if the write then fails.
    std::ofstream out(parsed.output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(std::min(bytes, image.size())));
    // The stream's state covers both a failed open and a failed write.
    if (!out) return fail(options, "cannot write " + parsed.output);
    std::printf("target %d: region at 0x%08X, %zu bytes written to %s\n", parsed.target, region.start, bytes,
                parsed.output.c_str());
    return ExitCode::done;
}

// The `done` text serves both as the success line and as the prefix of the failure message, e.g.
// "reset sent failed [3]".
ExitCode simpleOperation(const GlobalOptions& options, const std::vector<std::string>& arguments,
                         int operation, const char* command, const char* done) {
    const ParsedArguments parsed = parse(arguments, true, true, false, false);
    if (!parsed.error.empty() || !parsed.words.empty()) return badArguments(options, command, parsed, 0);
    BoxSession box(options, parsed.target, parsed.dual);
    if (!box.ok()) return box.fail();
    // Runs without a caption, so no progress bar is shown.
    if (const int result = box.run(operation, nullptr); result != 0)
        return fail(options, std::string(done) + " failed [" + std::to_string(result) + "]");
    std::printf("%s\n", done);
    return ExitCode::done;
}

ExitCode eraseUserData(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    return simpleOperation(options, arguments, kOpEraseUserData, "erase-user-data", "user data erased");
}

ExitCode reset(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    return simpleOperation(options, arguments, kOpReset, "reset", "reset sent");
}

// Options help shared by erase-user-data and reset.
constexpr const char* kTargetDualOptions =
    "  --target 0|1      the processor to address (default 0)\n"
    "  --dual            address both processors\n";

// Each entry gives a name, a usage line, a one-line summary, the options help and the handler that
// takes the global options and the remaining arguments.
const std::array kCommands = {
    Command{"identify", "identify [--dual]", "read and show the box's identity",
            "  --dual            both processors\n", identify},
    Command{"flash", "flash FILE.hex [--target 0|1] [--force] [--backup] [--verify | --all | --wait-new]",
            "erase the box and program the image",
            "  --target 0|1      the processor to program (default 0)\n"
            "  --force           program an image even though some of its data will not reach the box\n"
            "                    (outside what programming writes, past the end of the memory, after\n"
            "                    the end-of-file record, or an address written twice)\n"
            "  --verify          read the box back afterwards and compare it with the image\n"
            "  --all             every box present, at once, with a summary at the end\n"
            "  --wait-new        each box as it is plugged in, until interrupted\n"
            "  --backup          first copy what will be erased into a backup file (what a workshop\n"
            "                    should use; arvex-cli restore FILE brings it back)\n"
            "  --backup-dir DIR  the backups' folder (default $XDG_DATA_HOME/arvex/backups; implies\n"
            "                    --backup)\n",
            flash},
    Command{"read", "read [--target 0|1] -o FILE", "save the first programmable region to a binary file",
            "  --target 0|1      the processor to read (default 0)\n"
            "  -o, --output FILE the file to write\n",
            read},
    Command{"erase-user-data", "erase-user-data [--target 0|1] [--dual]", "erase the box's user data",
            kTargetDualOptions, eraseUserData},
    Command{"reset", "reset [--target 0|1] [--dual]", "restart the box", kTargetDualOptions, reset},
};

}  // namespace

// A view of the static table, valid for the whole program run.
std::span<const Command> programmingCommands() {
    return kCommands;
}

}  // namespace cli
