/*
 * Answers the support protocol over HTTP for tests and the demo. HttpServer calls handle for each
 * request on its connection thread. handle records the request, applies the faults, checks method
 * and path, and opens the data part's envelope unless nocrypt=1. answerDocument then parses the
 * XML command and dispatches to auth, register, list, search or file answers, and handle seals and
 * writes the reply, streaming any file from the catalogue. Faults are copied once per request
 * under mutex_, so setFaults from another thread affects the next request. start must precede
 * requests: it loads the catalogue and state, then listens.
 */
#include "sim/server/support_server.h"

#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/printable.h"
#include "platform/private_folders.h"
#include "server/documents.h"
#include "server/envelope.h"
#include "sim/server/multipart.h"
#include "sim/server/sample_catalogue.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// handle also accepts this path with one more leading slash, as "//support/api_support.php".
constexpr const char* kScriptPath = "/support/api_support.php";

// An absent attribute reads as an empty string, so it fails the same checks an empty one does.
std::string attribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

std::string makeTemporaryFolder() {
    // start reads an empty result as a failure to create the folder.
    return platform::makeUniqueFolder((fs::temp_directory_path() / "arvex-catalogue-").string());
}

std::string answerHead(const ServerFaults& faults, std::uint64_t contentLength) {
    std::string head = faults.http10Reply ? "HTTP/1.0 " : "HTTP/1.1 ";
    // A redirect takes precedence over the status; a status other than 200 gets the reason text
    // "Fault".
    if (!faults.redirectTo.empty())
        head += "302 Found\r\nLocation: " + faults.redirectTo + "\r\n";
    else if (faults.httpStatus == 200)
        head += "200 OK\r\n";
    else
        head += std::to_string(faults.httpStatus) + " Fault\r\n";
    // The caller's length includes the file bytes that follow, already reduced by the short-body
    // fault, so it matches what is sent.
    head += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(contentLength) +
            "\r\nConnection: close\r\n";
    // longHeadBytes 3 adds the line "X-Padding: ppp".
    if (faults.longHeadBytes > 0) head += "X-Padding: " + std::string(faults.longHeadBytes, 'p') + "\r\n";
    return head + "\r\n";
}

}  // namespace

std::string debugOutputAround(const std::string& document) {
    // Surrounds the document with non-XML lines before and after, so the answer is no longer the
    // document alone.
    return "<br />\n<b>Notice</b>:  Undefined index: pattern in <b>/support/api_support.php</b> on line "
           "<b>88</b><br />\ndebug: answering <zekCom> request\n" +
           document + "\n<!-- debug: 3 queries, 0.004 s -->\ndebug: done <zekCom\n";
}

namespace {

SupportServerOptions withLog(SupportServerOptions options) {
    // Runs before the members are built, so registry_ and keys_ receive a working log from
    // options_.log.
    if (!options.log)
        options.log = [](const std::string& line) {
            std::fprintf(stderr, "arvex-support-server: %s\n", base::printable(line).c_str());
        };
    return options;
}

}  // namespace

SupportServer::SupportServer(SupportServerOptions options)
    : options_(withLog(std::move(options))),
      registry_(options_.registry, options_.stateFile, options_.log),
      keys_(options_.keys, options_.log) {}

SupportServer::~SupportServer() {
    // Stops serving before removing the folder, so no connection thread reads files being removed;
    // only a folder start created is removed.
    stop();
    if (ownsCatalogue_) {
        std::error_code error;
        fs::remove_all(options_.catalogueFolder, error);
    }
}

bool SupportServer::start(std::uint16_t port) {
    if (http_) return false;
    if (options_.catalogueFolder.empty()) {
        // On a later start after stop, catalogueFolder is already set, so the same folder is
        // reused.
        options_.catalogueFolder = makeTemporaryFolder();
        // ownsCatalogue_ is set before the sample is written, so the destructor also removes a
        // partly written folder.
        ownsCatalogue_ = !options_.catalogueFolder.empty();
        if (!ownsCatalogue_ || !writeSampleCatalogue(options_.catalogueFolder)) return false;
    }
    if (!catalogue_.load(options_.catalogueFolder)) return false;
    registry_.loadState();
    http_ = std::make_unique<HttpServer>(
        [this](const HttpRequest& request, ResponseWriter& response) { handle(request, response); },
        options_.http, options_.log);
    // Passed on before listening, so the first connection already sees the refusal fault.
    http_->setRefuseConnections(faults().refuseConnections);
    if (!http_->start(port)) {
        http_.reset();
        return false;
    }
    return true;
}

void SupportServer::stop() {
    // Resetting afterwards makes port() return 0 and lets start run again.
    if (http_) http_->stop();
    http_.reset();
}

std::uint16_t SupportServer::port() const {
    return http_ ? http_->port() : 0;
}

void SupportServer::setFaults(const ServerFaults& faults) {
    {
        std::lock_guard lock(mutex_);
        faults_ = faults;
    }
    // Only the refusal reaches HttpServer directly; handle reads every other fault through
    // faults() per request.
    if (http_) http_->setRefuseConnections(faults.refuseConnections);
}

ServerFaults SupportServer::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

std::string SupportServer::idOf(const std::string& relativePath) const {
    // Depth-first search from folder id "0" using a stack of folder ids; an empty id means the
    // path was not found.
    std::vector<std::string> pending = {"0"};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        for (const CatalogueEntry* entry : catalogue_.children(folder)) {
            if (entry->relativePath == relativePath) return entry->id;
            if (entry->folder) pending.push_back(entry->id);
        }
    }
    return {};
}

bool SupportServer::isRegistered(const std::string& serial) const {
    return registry_.isRegistered(serial);
}

HttpRequest SupportServer::lastRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

std::string SupportServer::lastDocument() const {
    std::lock_guard lock(mutex_);
    return lastDocument_;
}

std::size_t SupportServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requestCount_;
}

void SupportServer::handle(const HttpRequest& request, ResponseWriter& response) {
    const ServerFaults faults = this->faults();
    {
        std::lock_guard lock(mutex_);
        lastRequest_ = request;
        ++requestCount_;
    }
    // The delay comes first, so a dropped connection closes only after it.
    if (faults.delayMs > 0) response.pause(faults.delayMs);
    if (faults.dropConnections) return;  // nothing written: the client sees the connection end

    const std::size_t queryAt = request.target.find('?');
    const std::string path = request.target.substr(0, queryAt);
    const std::string query = queryAt == std::string::npos ? "" : request.target.substr(queryAt + 1);
    if (request.method != "POST" || (path != kScriptPath && path != std::string("/") + kScriptPath)) {
        // The connection ends after this answer either way: a failed write leaves nothing to undo.
        (void)response.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // Wrapping the query in '&' matches whole parameters anywhere: "a=1&nocrypt=1" matches,
    // "nocrypt=10" does not.
    const bool plain = ("&" + query + "&").find("&nocrypt=1&") != std::string::npos;
    const bool debug = ("&" + query + "&").find("&debugmode=1&") != std::string::npos;

    Answer answer;
    std::optional<std::string> part = readDataPart(request);
    if (!part) {
        answer.text = "EC01::No data part";
    } else if (plain) {
        answer = answerDocument(*part);
    } else {
        std::vector<std::uint8_t> sealed(part->begin(), part->end());
        std::vector<std::uint8_t> opened;
        server::EnvelopeState keyArea;
        if (server::unwrapStream(&opened, &sealed, keyArea) != server::UnwrapResult::ok) {
            answer.text = "EC02::Bad envelope";
        } else {
            answer = answerDocument(std::string(opened.begin(), opened.end()));
            // A file answer is never sealed, because the file's raw bytes follow its text.
            answer.seal = answer.seal && answer.file == nullptr;
        }
    }
    // Answer documents are the ones that would be sealed for a sealed request.
    if (debug && answer.seal) answer.text = debugOutputAround(answer.text);
    // Cleared only after the debug wrap, so a plain request with debugmode=1 still gets the debug
    // lines around its document.
    if (plain) answer.seal = false;

    if (answer.seal) {
        std::vector<std::uint8_t> document(answer.text.begin(), answer.text.end());
        std::vector<std::uint8_t> sealed;
        server::EnvelopeState keyArea;
        if (server::wrapStream(&sealed, &document, keyArea) != server::WrapResult::ok) {
            answer.text = "EC06::Cannot seal the answer";
        } else {
            // Only the first byte after the header is changed; the header is left as it was.
            if (faults.corruptEnvelope && sealed.size() > server::kEnvelopeHeaderSize)
                sealed[server::kEnvelopeHeaderSize] ^= 0x01;
            answer.text.assign(sealed.begin(), sealed.end());
        }
    }
    if (!faults.errorText.empty()) answer = Answer{faults.errorText};
    // Applied last, so replyBody wins when both it and errorText are set.
    if (faults.replyBody) answer = Answer{*faults.replyBody};

    std::uint64_t fileBytes = 0;
    std::ifstream file;
    if (answer.file != nullptr) {
        file.open(catalogue_.fullPath(*answer.file), std::ios::binary);
        // A 1000-byte file with shortBodyBytes 300 sends 700 bytes. min keeps a larger fault value
        // at 0 instead of wrapping.
        fileBytes = answer.file->size - std::min(answer.file->size, faults.shortBodyBytes);
    }
    // Writes at once, or piece by piece with a pause between under the trickle fault.
    auto send = [&](const char* data, std::size_t size) {
        if (faults.trickleMs <= 0) return response.write(data, size);
        // A piece size of 0 is taken as 1. With trickleBytes 4, 10 bytes go as 4, 4 and 2 with two
        // pauses.
        const std::size_t piece = std::max<std::size_t>(faults.trickleBytes, 1);
        for (std::size_t at = 0; at < size; at += piece) {
            if (at > 0) response.pause(faults.trickleMs);
            if (!response.write(data + at, std::min(piece, size - at))) return false;
        }
        return true;
    };
    const std::string head = answerHead(faults, answer.text.size() + fileBytes);
    // The head is always written whole; only the text and file bytes trickle.
    if (!response.write(head) || !send(answer.text.data(), answer.text.size())) return;
    std::vector<char> chunk(std::size_t{64} * 1024);
    // A file that ends early or fails stops the loop, leaving the body shorter than
    // Content-Length.
    while (fileBytes > 0 && file) {
        file.read(chunk.data(),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), fileBytes)));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0 || !send(chunk.data(), got)) return;
        fileBytes -= got;
    }
    // Reached only after the whole body is sent; every early return skips holding the connection.
    if (faults.keepOpen) response.holdOpen(options_.keepOpenMs);
}

Answer SupportServer::answerDocument(const std::string& document) {
    {
        // Recorded before parsing, so lastDocument also shows malformed documents.
        std::lock_guard lock(mutex_);
        lastDocument_ = document;
    }
    tinyxml2::XMLDocument xml(true, tinyxml2::COLLAPSE_WHITESPACE);
    const tinyxml2::XMLElement* command = nullptr;
    if (xml.Parse(document.data(), document.size()) == tinyxml2::XML_SUCCESS) {
        if (const tinyxml2::XMLElement* root = xml.FirstChildElement("zekCom"))
            command = root->FirstChildElement("cmd");
    }
    if (command == nullptr) return Answer{"EC03::Malformed document"};

    std::string id = attribute(command, "id");
    // A non-numeric id reads as 0 under atoi and becomes "1".
    if (faults().wrongRequestId) id = std::to_string(std::atoi(id.c_str()) + 1);
    const std::string type = attribute(command, "type");
    const std::string key = attribute(command, "serverkey");
    // AUTH issues a key for any serial, unknown or black-listed alike; only the status tells them
    // apart.
    if (type == "AUTH")
        return statusAnswer(id, keys_.issue(attribute(command, "serial")),
                            registry_.authStatus(attribute(command, "serial")));
    if (type != "REGISTER" && type != "FILELIST" && type != "SEARCH" && type != "GETFILE")
        return Answer{"EC04::Unknown command"};
    // The type is checked before the key, so an unknown command gets EC04 even without a valid
    // key. GETFILE refuses in its own line format.
    if (!keys_.contains(key)) {
        if (type == "GETFILE") return Answer{"0\r\nInvalid server key||\r\n"};
        return Answer{"EC05::Invalid server key"};
    }
    if (type == "REGISTER") return answerRegister(id, command);
    if (type == "GETFILE") return fileAnswer(catalogue_, attribute(command, "fileid"));
    const std::string pattern = attribute(command, "pattern");
    return listAnswer(catalogue_, id, attribute(command, "folderid"), type == "SEARCH" ? &pattern : nullptr);
}

Answer SupportServer::answerRegister(const std::string& id, const tinyxml2::XMLElement* command) {
    const BoxRecord box{attribute(command, "rserial"), attribute(command, "rpid"),
                        attribute(command, "rmail")};
    const std::string status = registry_.registerBox(
        box, attribute(command, "rname"), attribute(command, "rpw"), attribute(command, "rcountry"));
    // A key is issued whatever the status, even for REG_ERROR, and it counts toward that serial's
    // per-box limit.
    return statusAnswer(id, keys_.issue(box.serial), status);
}

}  // namespace sim
