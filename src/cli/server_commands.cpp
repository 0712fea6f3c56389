// arvex-cli: the server commands login, list, download and register, against the support server given
// by --server (or the configured one).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/download_outcome.h"
#include "app/identity_check.h"
#include "app/save_name.h"
#include "arvex/config.h"
#include "base/printable.h"
#include "base/result.h"
#include "bootloader/session.h"
#include "catalogue/countries.h"
#include "catalogue/validators.h"
#include "cli/backend_choice.h"
#include "cli/commands.h"
#include "cli/password_input.h"
#include "cli/server_endpoint.h"
#include "hid/discovery.h"
#include "server/documents.h"
#include "server/server_client.h"

namespace cli {

namespace {

using namespace server;

// A decimal number from low to high, or nothing.
std::optional<long> wholeNumber(const std::string& text, long low, long high) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

// The window's error lines; the causes behind them (level 8) come with the command's own outcome.
void printError(std::int32_t level, const std::string& text, std::int32_t code, std::uint32_t) {
    if (level > 3) return;
    const std::string shown = base::printable(text);  // may quote the server's own words
    if (code != 0)
        std::fprintf(stderr, "%s [%d]\n", shown.c_str(), code);
    else
        std::fprintf(stderr, "%s\n", shown.c_str());
}

// "--name VALUE", "--name=VALUE", flags without a value and bare words; unknown options are an error.
struct Arguments {
    std::map<std::string, std::string> values;
    std::vector<std::string> words;
    std::string error;
    [[nodiscard]] bool has(const std::string& name) const { return values.count(name) != 0; }
};

Arguments parseArguments(const std::vector<std::string>& arguments, const std::vector<std::string>& names,
                         const std::vector<std::string>& flags = {}) {
    Arguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.size() < 2 || word[0] != '-') {
            parsed.words.push_back(word);
            continue;
        }
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (equals == std::string::npos && std::find(flags.begin(), flags.end(), name) != flags.end()) {
            parsed.values[name] = "";
            continue;
        }
        bool known = false;
        for (const std::string& candidate : names) known = known || candidate == name;
        if (!known) {
            parsed.error = "unknown option '" + name + "'";
            return parsed;
        }
        if (equals != std::string::npos) {
            parsed.values[name] = word.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            parsed.values[name] = arguments[++i];
        } else {
            parsed.error = name + " needs a value";
            return parsed;
        }
    }
    return parsed;
}

// Points the client at the chosen server (--server HOST:PORT, or the stand-in of a simulated run) and
// switches sealing off for --no-crypt; false after a message when the server cannot be used.
bool configureServer(const GlobalOptions& options, const ServerChoice& server, ServerClient& client) {
    if (!server.ok()) {
        std::fprintf(stderr, "arvex-cli: %s\n", base::printable(server.error()).c_str());
        return false;
    }
    if (const auto& endpoint = server.endpoint()) {
        client.endpoint.host = endpoint->host;
        client.endpoint.hostHeader = endpoint->host;
        client.endpoint.port = endpoint->port;
    }
    if (server.standIn() && !options.quiet)
        std::fprintf(stderr, "Stand-in support server on 127.0.0.1:%u\n",
                     static_cast<unsigned>(server.standIn()->port()));
    if (options.noCrypt) {
        client.session.cryptEnabled = false;
        client.endpoint.requestPath += "?nocrypt=1";
    }
    return true;
}

// The identity of the connected box (the simulated one with --simulate), checked as the window checks it.
ExitCode identityFromBox(const GlobalOptions& options, ServerClient& client) {
    const BackendChoice choice(options);
    if (!choice.ok()) {
        std::fprintf(stderr, "arvex-cli: %s\n", choice.error().c_str());
        return ExitCode::usage;
    }
    bootloader::BootLoader session(choice.backend());
    // A fresh session runs nothing, so no setting is refused; `connected` tells whether the box was found.
    (void)session.setIdentityKey(arvex::config::kIdentityKey.data(), arvex::config::kIdentityKey.size());
    const std::uint8_t onThisThread = 0;
    (void)session.setOptions(&onThisThread);
    (void)session.selectTarget(0);
    (void)session.connect();
    if (session.connected == 0) {
        std::fprintf(stderr,
                     "arvex-cli: no Arvex box found (USB %s); or give --identity PID,SERIAL,DATE,RESELLER\n",
                     hid::deviceMatchPattern);
        return ExitCode::noBox;
    }
    const bootloader::StartOutcome read = session.startOperation(bootloader::kOpReadIdentity);
    bootloader::BootLoaderField field;
    if (!read.ok() || session.readStatus != bootloader::IdentityReadStatus::done ||
        session.getField(0x100, &field) != bootloader::AccessResult::ok) {
        std::fputs("arvex-cli: reading the box's identity failed\n", stderr);
        return ExitCode::failed;
    }
    const app::CheckedIdentity checked =
        app::checkIdentity({field.reference, field.serial, field.date, field.reseller, field.firmwareVersion,
                            field.hardwareVersion});
    client.device = {checked.reference, checked.serial, checked.date, checked.reseller,
                     checked.firmwareVersion};
    return ExitCode::done;
}

// --identity PID,SERIAL,DATE,RESELLER, or else the box's own.
ExitCode identityFrom(const GlobalOptions& options, const Arguments& arguments, ServerClient& client) {
    const auto found = arguments.values.find("--identity");
    if (found == arguments.values.end()) return identityFromBox(options, client);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = found->second.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(found->second.substr(start, comma - start));
    fields.push_back(found->second.substr(start));
    if (fields.size() != 4) {
        std::fprintf(stderr, "arvex-cli: --identity wants four fields: PID,SERIAL,DATE,RESELLER, not '%s'\n",
                     found->second.c_str());
        return ExitCode::usage;
    }
    client.device = {fields[0], fields[1], fields[2], fields[3], ""};
    return ExitCode::done;
}

const char* authOutcome(AuthAnswer status) {
    switch (status) {
        case AuthAnswer::ok:
            return "box accepted by the server (AUTH_OK)";
        case AuthAnswer::ko:
            return "box not registered with the server (AUTH_KO): register it with 'arvex-cli register'";
        case AuthAnswer::blacklist:
            return "box blocked by the server (BLACKLIST): contact the reseller";
        case AuthAnswer::registerOk:
            return "product registered (REGISTER_OK)";
        case AuthAnswer::registerError:
            return "registration refused by the server (REG_ERROR)";
        case AuthAnswer::registerAlready:
            return "e-mail address already registered (REGISTER_ALREADY)";
        case AuthAnswer::syncError:
            return "the server's answer does not match the request";
        default:
            return "the server gave no usable answer";
    }
}

// A failed request: the window's line with its code, then why.
void printRequestFailure(const Events& events, const RequestOutcome& outcome) {
    std::fprintf(stderr, "Error connecting to server [%d]\n", outcome.code());
    if (!outcome.cause.empty()) (void)reportFailure(events, outcome.cause);  // the code is the caller's
}

// AUTH for the identity; the reader's status, or nothing when the request itself failed (already said).
std::optional<AuthAnswer> authenticate(const Events& events, ServerClient& client,
                                       RequestOutcome* failure = nullptr) {
    std::string answer;
    const RequestOutcome outcome = client.requestText(kRequestAuth, answer, nullptr, nullptr, true);
    if (!outcome.ok()) {
        printRequestFailure(events, outcome);
        if (failure != nullptr) *failure = outcome;
        return std::nullopt;
    }
    return client.parseAuthAnswer(answer);
}

// --max-time SECONDS: the deadline of every exchange; false after a message when it is not a number.
bool applyMaxTime(const Arguments& arguments, ServerClient& client) {
    const auto found = arguments.values.find("--max-time");
    if (found == arguments.values.end()) return true;
    const std::optional<long> seconds = wholeNumber(found->second, 1, 24L * 3600);
    if (!seconds) {
        std::fprintf(stderr, "arvex-cli: --max-time wants 1 to 86400 seconds, not '%s'\n",
                     base::printable(found->second).c_str());
        return false;
    }
    client.transport.wholeTimeoutMs = *seconds * 1000;
    client.rawDownload.wholeTimeoutMs = static_cast<int>(*seconds * 1000);
    return true;
}

// The exit code a login answer gives.
ExitCode authExitCode(AuthAnswer status) {
    switch (status) {
        case AuthAnswer::ok:
            return ExitCode::done;
        case AuthAnswer::ko:
            return ExitCode::notRegistered;
        case AuthAnswer::blacklist:
            return ExitCode::blocked;
        default:
            return ExitCode::failed;
    }
}

// Sets up the client, the identity and the login that list and download need; after a message, the code
// to end with.
ExitCode prepare(const char* command, const GlobalOptions& options, const Arguments& arguments,
                 bool needAccepted, const ServerChoice& server, ServerClient& client) {
    if (!arguments.error.empty()) return usageError(*options.events, command, arguments.error);
    if (!applyMaxTime(arguments, client)) return ExitCode::usage;
    if (!configureServer(options, server, client)) return server.code();
    if (const ExitCode identity = identityFrom(options, arguments, client); identity != ExitCode::done)
        return identity;
    const std::optional<AuthAnswer> status = authenticate(*options.events, client);
    if (!status) return ExitCode::failed;
    if (needAccepted && *status != AuthAnswer::ok) {
        std::fprintf(stderr, "%s\n", authOutcome(*status));
        return authExitCode(*status);
    }
    return ExitCode::done;
}

ExitCode runLogin(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments = parseArguments(words, {"--identity"});
    if (!arguments.error.empty()) return usageError(*options.events, "login", arguments.error);
    if (!arguments.words.empty())
        return usageError(*options.events, "login", "unexpected argument '" + arguments.words[0] + "'");
    ServerClient client(printError);
    const ServerChoice server(options);
    if (!configureServer(options, server, client)) return server.code();
    if (const ExitCode identity = identityFrom(options, arguments, client); identity != ExitCode::done)
        return identity;
    std::printf("box %s, serial %s: ", base::printable(client.device.pid).c_str(),
                base::printable(client.device.serial).c_str());
    std::fflush(stdout);
    RequestOutcome failure = RequestResult::ok;
    const std::optional<AuthAnswer> status = authenticate(*options.events, client, &failure);
    if (!status) {
        // A server fault or a damaged answer is an answer: only a failed exchange is "no answer".
        if (failure == RequestResult::badAnswer)
            std::printf("the server answered with a fault, not a login answer\n");
        else
            std::printf("no answer from %s:%d\n", client.endpoint.host.c_str(), client.endpoint.port);
        return ExitCode::failed;
    }
    std::printf("%s\n", authOutcome(*status));
    return authExitCode(*status);
}

const char* kindWord(const FileInfo& entry) {
    int subKind = 0;
    switch (classifyFileType(&entry, &subKind)) {
        case kFileClassFile:
            return "file";
        case kFileClassFolder:
            return "folder";
        case kFileClassLink:
            return subKind == kLinkUp ? "up" : "link";
        default:
            return "unknown";
    }
}

// A size in bytes as KiB with one decimal ("20.1"); the server's own text when it is not a number of bytes.
std::string sizeInKiB(const std::string& bytes) {
    std::uint64_t value = 0;
    const char* end = bytes.data() + bytes.size();
    const auto [stop, error] = std::from_chars(bytes.data(), end, value);
    if (bytes.empty() || error != std::errc() || stop != end) return base::printable(bytes);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value) / 1024.0);
    return text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// The columns of `list`: the id to give `download` or `update`, the kind, the name, a file's size and the
// price text the server attaches to each entry (shown as it comes; "0" is the usual value).
std::string listRow(const std::string& id, const std::string& kind, const std::string& name,
                    const std::string& size, const std::string& price) {
    return padRight(id, 6) + "  " + padLeft(kind, 7) + " " + padLeft(name, 32) + " " + padRight(size, 10) +
           "  " + price + "\n";
}

constexpr const char* kSizeHeader = "SIZE (KiB)";
constexpr const char* kPriceHeader = "SERVER PRICE";

// One catalogue row; every field is the server's text, shown with its control characters escaped.
std::string listRow(const FileInfo& row) {
    const std::string size = classifyFileType(&row) == kFileClassFile ? sizeInKiB(row.size) : "";
    return listRow(base::printable(row.fileId), kindWord(row), base::printable(row.name), size,
                   base::printable(row.price));
}

ExitCode runList(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments = parseArguments(words, {"--identity", "--folder", "--max-time"});
    if (arguments.error.empty() && !arguments.words.empty())
        return usageError(*options.events, "list", "unexpected argument '" + arguments.words[0] + "'");
    ServerClient client(printError);
    const ServerChoice server(options);
    if (const ExitCode ready = prepare("list", options, arguments, true, server, client);
        ready != ExitCode::done)
        return ready;
    const auto folder = arguments.values.find("--folder");
    client.session.currentFolderId = folder != arguments.values.end() ? folder->second : "0";
    std::string answer;
    const RequestOutcome request = client.requestText(kRequestFileList, answer, nullptr, nullptr, true);
    if (!request.ok()) {
        printRequestFailure(*options.events, request);
        return ExitCode::failed;
    }
    // Each row is formatted as it is read, so a long catalogue costs its printed lines, not its records.
    std::string listing;
    std::size_t rowCount = 0;
    const FileListResult result = client.parseFileList(answer, [&](std::unique_ptr<FileInfo> row) {
        listing += listRow(*row);
        ++rowCount;
        return 1;
    });
    if (result == FileListResult::syncError)
        return reportFailure(*options.events, "the catalogue answer does not match the request");
    if (result != FileListResult::done)
        return reportFailure(*options.events, "the server's catalogue answer could not be read");
    std::printf("/%s\n", base::printable(client.session.location).c_str());
    if (rowCount == 0) {
        std::printf("No new updates.\n");
        return ExitCode::done;
    }
    std::fputs(listRow("ID", "KIND", "NAME", kSizeHeader, kPriceHeader).c_str(), stdout);
    std::fputs(listing.c_str(), stdout);
    return ExitCode::done;
}

// The name the catalogue gives a file id, searched from the top folder; empty when it is not found.
std::string catalogueName(const std::string& fileId, ServerClient& client) {
    client.session.currentFolderId.assign(1, '0');
    const std::vector<std::string> pattern(1);
    std::string answer, name;
    if (!client.requestText(kRequestSearch, answer, &pattern, nullptr, true).ok()) return {};
    // Only the name is wanted: a failed walk leaves it empty.
    [[maybe_unused]] const FileListResult walked =
        client.parseFileList(answer, [&](std::unique_ptr<FileInfo> entry) {
            if (entry->fileId != fileId) return 1;
            name = entry->name;
            return 0;
        });
    return name.empty() ? std::string() : app::savedFileName(name);
}

// --max-size BYTES: the largest file the download accepts; false after a message when it is not a number.
bool applyMaxSize(const Arguments& arguments, ServerClient& client) {
    const auto found = arguments.values.find("--max-size");
    if (found == arguments.values.end()) return true;
    const std::optional<long> bytes = wholeNumber(found->second, 0, std::numeric_limits<std::int32_t>::max());
    if (!bytes) {
        std::fprintf(stderr, "arvex-cli: --max-size wants a number of bytes, not '%s'\n",
                     base::printable(found->second).c_str());
        return false;
    }
    client.rawDownload.maxFileBytes = *bytes;
    return true;
}

ExitCode runDownload(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments =
        parseArguments(words, {"--identity", "-o", "--max-time", "--max-size"}, {"--force"});
    if (arguments.error.empty() && arguments.words.size() != 1)
        return usageError(*options.events, "download",
                          arguments.words.empty() ? std::string("FILE_ID is missing")
                                                  : "unexpected argument '" + arguments.words[1] + "'");
    ServerClient client(printError);
    if (arguments.error.empty() && !applyMaxSize(arguments, client)) return ExitCode::usage;
    const ServerChoice server(options);
    if (const ExitCode ready = prepare("download", options, arguments, true, server, client);
        ready != ExitCode::done)
        return ready;
    const std::string fileId = arguments.words.front();
    const bool force = arguments.has("--force");
    std::string target;
    OutputRules& rules = client.rawDownload.output;
    rules.replaceLinks = force;
    if (const auto out = arguments.values.find("-o"); out != arguments.values.end() && !out->second.empty()) {
        // A name the user gave: a regular file there is replaced (keeping its permission bits), a FIFO or
        // a device is written into, "-" is standard output.
        target = out->second;
        rules.replaceExisting = true;
        rules.dashIsStandardOutput = true;
        std::error_code unused;
        if (!force && std::filesystem::is_symlink(std::filesystem::symlink_status(target, unused)))
            return reportFailure(*options.events,
                                 base::printable(target) +
                                     " is a symbolic link: it is neither followed nor replaced (--force "
                                     "replaces the link, not what it points to)");
    } else {
        // A name the server chose never replaces a file without --force.
        target = catalogueName(fileId, client);
        if (target.empty()) target = "file-" + app::savedFileName(fileId) + ".bin";
        rules.replaceExisting = force;
    }
    // With "-o -" the file is standard output: every message goes to stderr.
    std::FILE* messages = target == "-" ? stderr : stdout;

    client.session.selectedFileId = fileId;
    std::int64_t received = 0;
    ProgressSink sink;
    sink.onWorkBegin = [&](std::int64_t total) {
        std::fprintf(stderr, "Receiving %lld bytes into %s\n", static_cast<long long>(total),
                     base::printable(target).c_str());
    };
    sink.onWork = [&](std::int64_t count) { received = count; };
    const RequestOutcome outcome = client.requestToFile(kRequestGetFile2, target, &sink, false);
    if (!outcome.ok()) {
        std::fprintf(messages, "%s [%d]\n", app::downloadOutcome(outcome.code()), outcome.code());
        if (!outcome.cause.empty()) return reportFailure(*options.events, outcome.cause);
        return ExitCode::failed;
    }
    std::fflush(stdout);
    std::fprintf(messages, "%s: %lld bytes in %s\n", app::downloadOutcome(0),
                 static_cast<long long>(received),
                 target == "-" ? "standard output" : base::printable(outcome.savedAs).c_str());
    if (outcome.savedAs != target)
        std::fprintf(messages, "%s exists and was kept; the download is %s (--force replaces it)\n",
                     base::printable(target).c_str(), base::printable(outcome.savedAs).c_str());
    return ExitCode::done;
}

// The registration form's rule for the name and the password.
constexpr const char* kFormText = "1 to 64 letters, digits, blanks or ! # $ & ( ) , - . : ; @ _";

// The first of name, mail and country that the registration form would refuse, as a sentence; empty when
// all are good. The password comes later: it may have to be asked for.
std::string registrationFieldError(const std::string& name, const std::string& mail,
                                   const std::string& country) {
    const std::pair<const char*, const std::string*> given[] = {
        {"--name", &name}, {"--mail", &mail}, {"--country", &country}};
    for (const auto& [option, text] : given)
        if (text->empty()) return std::string(option) + " is missing";
    if (!catalogue::checkText(name, 1, 64)) return std::string("--name: ") + kFormText;
    if (!catalogue::checkEmail(mail)) return "--mail: '" + mail + "' is not an e-mail address";
    if (std::find(catalogue::countryCodes.begin(), catalogue::countryCodes.end(), country) ==
        catalogue::countryCodes.end())
        return "--country: '" + country + "' is not a country code of the list (ES, DE, GB, ...)";
    return {};
}

// The password from --password (with a warning), --password-file or the prompt (standard input when it is
// not a terminal), checked by the form's rule; a usage error's sentence when there is none or it is refused.
base::Result<std::string> registrationPassword(const Arguments& arguments) {
    const auto given = arguments.values.find("--password");
    const auto file = arguments.values.find("--password-file");
    if (given != arguments.values.end() && file != arguments.values.end())
        return base::Status::failure("--password and --password-file exclude each other");
    std::string source = "the password";
    base::Result<std::string> password = base::Status::failure("no password");
    if (given != arguments.values.end()) {
        std::fputs(
            "arvex-cli register: warning: --password shows the password to every user of this machine (in "
            "the process list); --password-file FILE or the prompt keep it hidden\n",
            stderr);
        source = "--password";
        password = given->second;
        if (given->second.empty()) return base::Status::failure("--password is empty");
    } else if (file != arguments.values.end()) {
        source = "--password-file " + base::printable(file->second);
        password = readPasswordFile(file->second);
    } else {
        password = readPasswordFromInput();
    }
    if (password && !catalogue::checkText(*password, 1, 64))
        return base::Status::failure(source + ": " + kFormText);
    return password;
}

ExitCode runRegister(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments = parseArguments(
        words, {"--identity", "--name", "--mail", "--password", "--password-file", "--country"});
    auto value = [&](const char* name) {
        const auto found = arguments.values.find(name);
        return found != arguments.values.end() ? found->second : std::string();
    };
    if (!arguments.error.empty()) return usageError(*options.events, "register", arguments.error);
    if (!arguments.words.empty())
        return usageError(*options.events, "register", "unexpected argument '" + arguments.words[0] + "'");
    // The registration form's own rules, checked before anything is asked or sent.
    if (const std::string wrong =
            registrationFieldError(value("--name"), value("--mail"), value("--country"));
        !wrong.empty())
        return usageError(*options.events, "register", wrong);
    const base::Result<std::string> password = registrationPassword(arguments);
    if (!password) return usageError(*options.events, "register", password.cause());

    ServerClient client(printError);
    const ServerChoice server(options);
    if (const ExitCode ready = prepare("register", options, arguments, false, server, client);
        ready != ExitCode::done)
        return ready;
    client.user = {value("--name"), value("--mail"), *password, value("--country")};
    std::string answer;
    const RequestOutcome request = client.requestText(kRequestRegister, answer, nullptr, nullptr, true);
    if (!request.ok()) {
        printRequestFailure(*options.events, request);
        return ExitCode::failed;
    }
    const AuthAnswer status = client.parseAuthAnswer(answer);
    std::printf("%s\n", authOutcome(status));
    if (status == AuthAnswer::registerOk && server.standIn() && options.simState.empty())
        std::fputs(
            "The stand-in server forgets this registration when the run ends; with --sim-state FILE it "
            "is kept for the next runs of the same FILE.\n",
            stderr);
    return status == AuthAnswer::registerOk ? ExitCode::done : ExitCode::failed;
}

constexpr const char* kIdentityOption =
    "  --identity PID,SERIAL,DATE,RESELLER  use this identity instead of the box's own\n";

const Command kCommands[] = {
    {"login", "login [--identity PID,SERIAL,DATE,RESELLER]", "log the box in to the server", kIdentityOption,
     runLogin},
    {"list", "list [--folder ID] [--max-time SECONDS] [--identity ...]",
     "list a folder of the server's catalogue",
     "  --folder ID       the folder to list (default: the top one)\n"
     "  --max-time SECONDS  give up an exchange that has not ended after this long (default 600)\n"
     "  --identity PID,SERIAL,DATE,RESELLER  use this identity instead of the box's own\n"
     "Sizes are in KiB; SERVER PRICE is the price text the server gives each entry, shown as it comes.\n",
     runList},
    {"download",
     "download FILE_ID [-o FILE] [--force] [--max-time SECONDS] [--max-size BYTES] [--identity ...]",
     "download a catalogue file",
     "  -o FILE           the file to write (default: the catalogue's name for it); a regular file there is\n"
     "                    replaced keeping its permissions, a FIFO or device is written into, - is stdout\n"
     "  --force           replace an existing file of the catalogue's name, or a symbolic link\n"
     "                    (default: the file is kept and \"NAME (1).EXT\" is taken)\n"
     "  --max-time SECONDS  give up an exchange that has not ended after this long (default 600)\n"
     "  --max-size BYTES  refuse a larger file (default 268435456)\n"
     "  --identity PID,SERIAL,DATE,RESELLER  use this identity instead of the box's own\n",
     runDownload},
    {"register", "register --name N --mail M --country CODE [--password-file FILE] [--identity ...]",
     "register the product with the server",
     "  --name N          the owner's name\n"
     "  --mail M          the owner's e-mail address\n"
     "  --password-file FILE  the password for the support site: the file's first line (default: asked\n"
     "                    without echo on a terminal, else the first line of standard input)\n"
     "  --password P      the password on the command line (shown in the process list: avoid)\n"
     "  --country CODE    the country code (ES, DE, GB, ...)\n"
     "  --identity PID,SERIAL,DATE,RESELLER  use this identity instead of the box's own\n",
     runRegister},
};

}  // namespace

std::span<const Command> serverCommands() {
    return kCommands;
}

}  // namespace cli
