/*
 * Builds the XML commands sent to the support server and reads its AUTH and FILELIST answers,
 * keeping a ServerClient's session values in step. Each builder writes a fresh request id into
 * session.requestId through CommandWriter. Each parser rejects an answer whose resp id differs, so
 * a command must be built before its answer is parsed. Answers are found with readFirstZekCom or,
 * for catalogues, with AnswerOutline, which hands file entries to a callback one at a time.
 * classifyFileType then sorts those entries by their type code.
 */
#include "server/documents.h"

#include <openssl/rand.h>
#include <tinyxml2.h>

#include <cstring>
#include <random>

#include "arvex/config.h"
#include "server/answer_reader.h"
#include "server/server_client.h"

namespace server {

// The same support host is both the connection target and the Host header.
Endpoint defaultEndpoint() {
    Endpoint endpoint;
    endpoint.host = arvex::config::kSupportHost;
    endpoint.hostHeader = arvex::config::kSupportHost;
    endpoint.port = arvex::config::kSupportPort;
    endpoint.requestPath = kDefaultRequestPath;
    return endpoint;
}

std::string documentHead() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zekCom>";
}

std::string documentTail() {
    return "</zekCom>";
}

namespace {

std::uint32_t randomWord() {
    std::uint32_t value = 0;
    // RAND_bytes returns 1 only on success, and any other result falls back to random_device.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
        // Without OpenSSL's generator the system's still gives unpredictable-enough ids (and keeps no
        // state that two clients on two threads would share).
        std::random_device fallback;
        value = static_cast<std::uint32_t>(fallback());
    }
    return value;
}

// Only the three characters that would break a double-quoted attribute are escaped: a document without
// them goes out byte for byte as the server has always received it.
std::string escapeAttributeImpl(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Builds "<cmd type=\"WORD\" a=\"1\" b=\"2\"" and leaves the closing to the caller.
class CommandWriter {
public:
    // Holds references to the session and the device, so a writer must not outlive the expression
    // that builds one command.
    CommandWriter(const char* word, SessionValues& session, const DeviceInfo& device)
        : session_(session), device_(device), text_(std::string("<cmd type=\"") + word + "\"") {}
    CommandWriter& attribute(const char* name, const std::string& value) {
        text_ += ' ';
        text_ += name;
        text_ += "=\"";
        text_ += escapeAttributeImpl(value);
        text_ += '"';
        return *this;
    }
    // The id is stored in the session before it is written out, so the parser can later compare
    // the answer's resp id with it.
    CommandWriter& newId() {
        session_.requestId = makeRequestId();
        return attribute("id", session_.requestId);
    }
    // Shared by AUTH, GETFILE, FILELIST and SEARCH, while REGISTER writes the same values under
    // r-prefixed names.
    CommandWriter& device() {
        return attribute("pid", device_.pid)
            .attribute("serial", device_.serial)
            .attribute("reseller", device_.reseller)
            .attribute("date", device_.date);
    }
    // closing ends the start tag; AUTH, for example, gives <cmd type="AUTH" id="2437" pid="..."
    // serial="..." reseller="..." date="..."></cmd>.
    std::string close(const char* closing) { return text_ + closing + "</cmd>"; }

private:
    SessionValues& session_;
    const DeviceInfo& device_;
    std::string text_;
};

}  // namespace

std::string escapeAttribute(const std::string& value) {
    return escapeAttributeImpl(value);
}

std::string makeRequestId() {
    std::uint32_t id = randomWord() % 10000;
    // A draw below 1000 is moved up by 2000 (437 becomes 2437), so every id has four digits and
    // 2000..2999 is reached from two ranges.
    if (id < 1000) id += 2000;
    return std::to_string(id);
}

// Sends no server key, only the new id and the device identity.
std::string ServerClient::buildAuthCommand() {
    return CommandWriter("AUTH", session, device).newId().device().close(">");
}

std::string ServerClient::buildGetFileCommand() {
    return CommandWriter("GETFILE", session, device)
        .newId()
        .attribute("serverkey", session.serverKey)
        .attribute("fileid", session.selectedFileId)
        .device()
        .close(">");
}

std::string ServerClient::buildFileListCommand() {
    return CommandWriter("FILELIST", session, device)
        .newId()
        .attribute("serverkey", session.serverKey)
        .attribute("folderid", session.currentFolderId)
        .device()
        .close(">");
}

std::string ServerClient::buildSearchCommand(const std::string& pattern) {
    return CommandWriter("SEARCH", session, device)
        .newId()
        .attribute("serverkey", session.serverKey)
        .attribute("folderid", session.currentFolderId)
        .attribute("pattern", pattern)
        .device()
        .close(">");
}

// Unlike the other commands, it ends its start tag with " >" and sends the user's password as an
// attribute, escaped like every other value.
std::string ServerClient::buildRegisterCommand() {
    return CommandWriter("REGISTER", session, device)
        .newId()
        .attribute("serverkey", session.serverKey)
        .attribute("rname", user.userName)
        .attribute("rmail", user.userMail)
        .attribute("rpw", user.userPassword)
        .attribute("rcountry", user.userCountry)
        .attribute("rpid", device.pid)
        .attribute("rserial", device.serial)
        .attribute("rres", device.reseller)
        .attribute("rdate", device.date)
        .close(" >");
}

namespace {

// Condensed white space, as the answers were always read.
struct AnswerDocument {
    // resp points into document, so it is valid only while this object lives.
    tinyxml2::XMLDocument document{true, tinyxml2::COLLAPSE_WHITESPACE};
    const tinyxml2::XMLElement* resp = nullptr;
};

enum class RootCheck { ok, noRoot, noResp };

// Returns noRoot when no complete zekCom element is found anywhere in the answer, and noResp when
// that element has no resp child; both are logged through client.
RootCheck openAnswer(const std::string& answer, AnswerDocument& out, const ServerClient& client) {
    const tinyxml2::XMLElement* root = readFirstZekCom(answer, out.document);
    if (root == nullptr) {
        client.logError("Error loading data");
        return RootCheck::noRoot;
    }
    out.resp = root->FirstChildElement("resp");
    if (out.resp == nullptr) {
        client.logError("Data error: Root node fault");
        return RootCheck::noResp;
    }
    return RootCheck::ok;
}

// The status is resp's leading text, and it is empty when resp starts with an element or has no
// content, so it then matches no known status.
std::string statusText(const tinyxml2::XMLElement* resp) {
    const tinyxml2::XMLNode* first = resp->FirstChild();
    if (first == nullptr || first->ToText() == nullptr) return {};
    const char* value = first->Value();
    return value != nullptr ? value : "";
}

}  // namespace

AuthAnswer ServerClient::parseAuthAnswer(const std::string& answer) {
    // Reset first, so an answer that fails the root, id or key checks leaves the key at "0".
    session.serverKey = "0";
    AnswerDocument doc;
    if (openAnswer(answer, doc, *this) != RootCheck::ok) return AuthAnswer::unknown;
    const char* id = doc.resp->Attribute("id");
    if (id == nullptr) {
        logError("Error: data sync-i null");
        return AuthAnswer::syncError;
    }
    // An answer to any other request is rejected, because session.requestId holds the id of the
    // last command built.
    if (session.requestId != id) {
        logError("Error: data-i sync");
        return AuthAnswer::syncError;
    }
    const char* key = doc.resp->Attribute("serverkey");
    if (key == nullptr) {
        logError("Error: data sync-s null");
        return AuthAnswer::syncError;
    }
    session.serverKey = key;

    const std::string status = statusText(doc.resp);
    // Only sets these flags and does not clear them on other statuses.
    if (status == "AUTH_OK") {
        session.authenticated = true;
        return AuthAnswer::ok;
    }
    if (status == "BLACKLIST") {
        session.blacklisted = true;
        return AuthAnswer::blacklist;
    }
    if (status == "AUTH_KO") return AuthAnswer::ko;
    if (status == "REGISTER_OK") {
        session.authenticated = true;
        return AuthAnswer::registerOk;
    }
    // Any status starting with REG_ERROR counts, because rfind from position 0 is a prefix test.
    if (status.rfind("REG_ERROR", 0) == 0) return AuthAnswer::registerError;
    if (status == "REGISTER_ALREADY") return AuthAnswer::registerAlready;
    return AuthAnswer::unknown;
}

// Catalogues can be large: the answer is read in outline and its entries one at a time, so the rows, not a
// tree of the whole answer, take the memory.
FileListResult ServerClient::parseFileList(const std::string& answer, const RowCallback& rowCallback) {
    // Cleared first, so an answer without a usable loc leaves no location from an earlier listing.
    session.location.clear();
    const AnswerOutline outline(answer);
    if (outline.root() == nullptr) {
        logError("Error loading data");
        return FileListResult::unusable;
    }
    const tinyxml2::XMLElement* resp = outline.root()->FirstChildElement("resp");
    if (resp == nullptr) {
        logError("Data error: Root node fault");
        return FileListResult::unusable;
    }
    const char* id = resp->Attribute("id");
    if (id == nullptr) {
        logError("Error: data sync null");
        return FileListResult::syncError;
    }
    if (session.requestId != id) {
        logError("Error: data sync");
        return FileListResult::syncError;
    }
    // Unlike AUTH, the key is not reset here: it and the credit change only when the answer
    // carries them.
    if (const char* key = resp->Attribute("serverkey")) session.serverKey = key;
    if (const char* credit = resp->Attribute("cred")) session.credit = credit;
    // Returning false stops at the first loc, even when that loc has no p attribute.
    outline.forEachChildOf(resp, "loc", [this](const tinyxml2::XMLElement& loc) {
        if (const char* p = loc.Attribute("p")) session.location = p;
        return false;  // the first one counts
    });

    outline.forEachChildOf(resp, "file", [&](const tinyxml2::XMLElement& file) {
        // Entries without a fileid are skipped, and the walk goes on.
        const char* fileId = file.Attribute("fileid");
        if (fileId == nullptr) return true;
        auto entry = std::make_unique<FileInfo>();
        entry->fileId = fileId;
        // Absent attributes keep FileInfo's defaults; an entry with only a fileid keeps type "10"
        // and path "/".
        const std::pair<const char*, std::string*> fields[] = {{"name", &entry->name},
                                                               {"size", &entry->size},
                                                               {"type", &entry->type},
                                                               {"price", &entry->price},
                                                               {"path", &entry->path}};
        for (const auto& [name, field] : fields)
            if (const char* value = file.Attribute(name)) *field = value;
        // An empty callback lets every entry be visited, while a callback returning 0 stops the
        // walk, and the result is still done.
        return !rowCallback || rowCallback(std::move(entry)) != 0;
    });
    return FileListResult::done;
}

int classifyFileType(const FileInfo* entry, int* subKind) {
    if (subKind != nullptr) *subKind = kLinkNone;
    // Two characters are needed even for files and folders, so "1" alone is unknown, while the
    // default "10" is a file.
    if (entry == nullptr || entry->type.size() < 2) return kFileClassUnknown;
    switch (entry->type[0]) {
        case '1':
            return kFileClassFile;
        case '0':
            return kFileClassFolder;
        case 'L':
            if (subKind != nullptr) {
                // The second character picks the link kind: "L1" gives kLinkUp, "L0" gives
                // kLinkKind4, and any other leaves kLinkNone.
                if (entry->type[1] == '0') *subKind = kLinkKind4;
                if (entry->type[1] == '1') *subKind = kLinkUp;
            }
            return kFileClassLink;
        default:
            return kFileClassUnknown;
    }
}

}  // namespace server
