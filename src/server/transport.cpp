/*
 * Carries a request document from a ServerClient to the server and brings the answer back. The
 * public entries requestSimple, requestText and requestToFile all lead to runRequest, which calls
 * carry. carry builds the document for the kind, then sends a download kind that names a target
 * file down rawPath, where the payload goes to rawPostToFile and is saved to that file. Every
 * other request goes down libraryPath: a multipart POST through an HttpClient, with the answer
 * held in memory and opened again when crypt is on. Error lines are written where a failure is
 * found, and the cause sentence is added once in runRequest; a failed POST or a thrown exception
 * clears the answer stream.
 */
#include "server/transport.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/printable.h"
#include "server/documents.h"
#include "server/envelope.h"
#include "server/raw_download.h"
#include "server/server_client.h"

namespace server {

namespace {

// Only the first parameter line is used. A null or empty list gives an empty string, which sends a
// download kind down the library path instead of the raw one.
std::string firstLine(const std::vector<std::string>* parameters) {
    if (parameters == nullptr || parameters->empty()) return {};
    return parameters->front();
}

bool isDownload(int kind) {
    return kind == kRequestGetFile || kind == kRequestGetFile2;
}

// The document for a kind, or false for a kind that has none (no request id is drawn then).
bool composeDocument(ServerClient& client, int kind, const std::string& parameter, std::string& document) {
    std::string command;
    switch (kind) {
        case kRequestAuth:
            command = client.buildAuthCommand();
            break;
        case kRequestRegister:
            command = client.buildRegisterCommand();
            break;
        case kRequestFileList:
        case kRequestFileList2:
            command = client.buildFileListCommand();
            break;
        case kRequestGetFile:
        case kRequestGetFile2:
            command = client.buildGetFileCommand();
            break;
        case kRequestSearch:
            command = client.buildSearchCommand(parameter);
            break;
        default:
            return false;
    }
    // The builder's command is wrapped in the document head and tail; the parameter reaches only
    // the search command.
    document = documentHead() + command + documentTail();
    return true;
}

// A server error text: "EC", then ':' at positions 3 and 4 or at 4 and 5 ("EC1::...", "EC12::...").
bool isServerErrorText(const std::vector<std::uint8_t>& answer) {
    // The size check comes first so that indexes 3 to 5 are in range: "EC1::x" matches at 3 and 4,
    // "EC12::x" at 4 and 5, and "ECabcd" matches neither.
    if (answer.size() < 6 || answer[0] != 'E' || answer[1] != 'C') return false;
    return (answer[3] == ':' && answer[4] == ':') || (answer[4] == ':' && answer[5] == ':');
}

// Why a sealed answer cannot be opened: the server's own error text, or an answer too short for an envelope.
std::string badAnswerCause(const std::vector<std::uint8_t>& answer, const std::string& url) {
    constexpr std::size_t kShownBytes = 200;
    // libraryPath calls this only for an answer under 6 bytes or a matching error text, so a text
    // that is not an error here is always the short case.
    if (!isServerErrorText(answer))
        return url + " answered " + std::to_string(answer.size()) +
               " bytes, too short for a sealed answer (at least 6)";
    const std::string text(
        answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(std::min(answer.size(), kShownBytes)));
    // The code is the text before the first ':', e.g. "EC12" from "EC12::busy"; at most 200 bytes
    // are shown, and "..." marks a cut.
    const std::string code = text.substr(0, text.find(':'));
    return url + " reported the server fault " + code + ": '" + base::printable(text) +
           (answer.size() > kShownBytes ? "...'" : "'");
}

std::string makeBoundary() {
    unsigned char random[8] = {};
    RAND_bytes(random, sizeof random);
    // Eight random bytes, two lowercase hex digits each, give 16 characters after the 24 dashes;
    // digits has room for two digits and the terminating NUL.
    std::string boundary = "------------------------";
    char digits[3];
    for (unsigned char byte : random) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        boundary += digits;
    }
    return boundary;
}

// One part "data", file name "file", whose own content type is the body's content type.
std::string multipartBody(const std::string& boundary, const std::string& contentType,
                          const std::vector<std::uint8_t>& contents) {
    std::string body = "--" + boundary +
                       "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n"
                       "Content-Type: " +
                       contentType + "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    body.append(contents.begin(), contents.end());
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

}  // namespace

// Seals the document's bytes with keyArea_ through wrapStream. A failure is logged as failureText
// followed by the result's code, and whatever sealed holds is returned as it is.
std::vector<std::uint8_t> ServerClient::seal(const std::string& document, const char* failureText) {
    std::vector<std::uint8_t> plain(document.begin(), document.end());
    std::vector<std::uint8_t> sealed;
    const WrapResult result = wrapStream(&sealed, &plain, keyArea_);
    if (result != WrapResult::ok) logError(failureText + std::to_string(base::code(result)));
    return sealed;
}

// Empties the caller's answer stream so that nothing received before the failure is read as an
// answer, then returns postFailed with the HTTP client's cause.
RequestOutcome ServerClient::postFailed(const std::string& cause,
                                        std::vector<std::uint8_t>& answerStream) const {
    answerStream.clear();
    logError("Error (data-post)");
    return {RequestResult::postFailed, cause};
}

RequestOutcome ServerClient::rawPath(const std::string& document, const std::string& targetFile,
                                     const ProgressSink* sink) {
    // With crypt on, the payload is sealed; otherwise it is the document's bytes. The outcome
    // keeps the raw path's code, its cause and where the file went.
    std::vector<std::uint8_t> payload;
    if (session.cryptEnabled)
        payload = seal(document, "Error (proc-data-1): ");
    else
        payload.assign(document.begin(), document.end());
    const RawDownloadOutcome outcome = rawPostToFile(endpoint, rawDownload, targetFile, &payload, sink);
    return outcome;
}

RequestOutcome ServerClient::libraryPath(const std::string& document, std::vector<std::uint8_t>* answerStream,
                                         const ProgressSink* sink, bool decryptAnswer,
                                         HttpClient* callerClient) {
    if (answerStream == nullptr) {
        logError("Error connecting (2)");
        return {RequestResult::noAnswerStream, "no answer stream was given"};
    }
    // Cleared first, so each early return below leaves an empty answer.
    answerStream->clear();
    const std::string boundary = makeBoundary();
    const std::string contentType = "multipart/form-data; boundary=" + boundary;

    // A caller's client is used and left to the caller; otherwise one is made here and freed by
    // ownClient when this returns.
    std::unique_ptr<HttpClient> ownClient;
    HttpClient* client = callerClient;
    if (client == nullptr) {
        ownClient = HttpClient::create();
        client = ownClient.get();
    }
    if (client == nullptr) {
        logError("Error connecting (4)");
        return {RequestResult::noHttpClient, "libcurl gave no handle for the request"};
    }

    std::vector<std::uint8_t> requestBody;
    if (session.cryptEnabled)
        requestBody = seal(document, "Error (proc-data): ");
    else
        requestBody.assign(document.begin(), document.end());
    // An empty body, from an empty document or from a seal that produced nothing, is reported
    // before any POST.
    if (requestBody.empty()) return {RequestResult::emptyBody, "the request body is empty"};

    const std::string body = multipartBody(boundary, contentType, requestBody);
    const std::string url = serverUrl();
    // A failed POST (no answer, a non-2xx status, a redirect, an oversized answer) fails the request in
    // every mode: an error page must never pass for an answer or for a downloaded file.
    if (!session.cryptEnabled || !decryptAnswer) {
        // The answer is taken as it comes.
        const base::Status posted = client->post(url, contentType, body, *answerStream, sink, transport);
        if (!posted.ok()) return postFailed(posted.cause(), *answerStream);
        return RequestResult::ok;
    }

    // With crypt on and decryption asked for, the answer goes to a copy first, so answerStream
    // only ever receives the opened text.
    std::vector<std::uint8_t> answerCopy;
    const base::Status posted = client->post(url, contentType, body, answerCopy, sink, transport);
    if (!posted.ok()) return postFailed(posted.cause(), *answerStream);
    // Fewer than 6 bytes cannot be a sealed answer, and an EC text is the server's own plain
    // error; both become a cause and are never unwrapped.
    if (answerCopy.size() < 6 || isServerErrorText(answerCopy)) {
        logError("Error (data-resp)");
        return {RequestResult::badAnswer, badAnswerCause(answerCopy, url)};
    }
    const UnwrapResult opened = unwrapStream(answerStream, &answerCopy, keyArea_);
    if (opened != UnwrapResult::ok) {
        logError("Error (proc-data 2): " + std::to_string(base::code(opened)));
        answerStream->clear();
    }
    return RequestResult::ok;
}

std::string ServerClient::serverUrl() const {
    return "http://" + endpoint.host + ":" + std::to_string(endpoint.port) + "/" + endpoint.requestPath;
}

RequestOutcome ServerClient::runRequest(int kind, std::vector<std::uint8_t>* answerStream,
                                        const std::vector<std::string>* parameters, const ProgressSink* sink,
                                        bool decryptAnswer, HttpClient* client) {
    // The error line (if any) is written where the failure is found; the cause follows it here, once.
    RequestOutcome outcome = carry(kind, answerStream, parameters, sink, decryptAnswer, client);
    // Only a failure with a non-empty cause adds the debug line; a success or a failure without a
    // cause logs nothing here.
    if (!outcome.ok() && !outcome.cause.empty()) logDebug(outcome.cause);
    return outcome;
}

RequestOutcome ServerClient::carry(int kind, std::vector<std::uint8_t>* answerStream,
                                   const std::vector<std::string>* parameters, const ProgressSink* sink,
                                   bool decryptAnswer, HttpClient* client) {
    try {
        const std::string parameter = firstLine(parameters);
        std::string document;
        if (!composeDocument(*this, kind, parameter, document))
            return {RequestResult::unknownKind, "no request of kind " + std::to_string(kind)};
        // The raw path needs a target file. A download kind with an empty first line goes down the
        // library path, and its answer lands in answerStream.
        if (isDownload(kind) && !parameter.empty()) return rawPath(document, parameter, sink);
        return libraryPath(document, answerStream, sink, decryptAnswer, client);
    } catch (const std::exception& error) {
        // Nothing that went wrong inside may pass for an answer.
        if (answerStream != nullptr) answerStream->clear();
        logError("Error (data-post)");
        // Both catch blocks return postFailed, so an exception ends the request like a failed
        // POST, with the exception's text when it has one.
        return {RequestResult::postFailed, std::string("request failed: ") + error.what()};
    } catch (...) {
        if (answerStream != nullptr) answerStream->clear();
        logError("Error (data-post)");
        return {RequestResult::postFailed, "request failed"};
    }
}

RequestOutcome ServerClient::requestText(int kind, std::string& answer,
                                         const std::vector<std::string>* parameters, const ProgressSink* sink,
                                         bool decryptAnswer, HttpClient* client) {
    // Cleared before the request, so a failed request leaves answer empty.
    answer.clear();
    std::vector<std::uint8_t> stream;
    RequestOutcome outcome = runRequest(kind, &stream, parameters, sink, decryptAnswer, client);
    if (!outcome.ok()) return outcome;
    try {
        answer.assign(stream.begin(), stream.end());
    } catch (...) {
        logDebug("no memory to copy the answer");
        return {RequestResult::textCopyFailed, "no memory to copy the answer"};
    }
    return outcome;
}

RequestOutcome ServerClient::requestSimple(int kind, std::string& answer, const ProgressSink* sink,
                                           bool decryptAnswer, HttpClient* client) {
    // No parameters, no target file: runRequest never takes the raw path here.
    return requestText(kind, answer, nullptr, sink, decryptAnswer, client);
}

RequestOutcome ServerClient::requestToFile(int kind, const std::string& parameterText,
                                           const ProgressSink* sink, bool decryptAnswer, HttpClient* client) {
    std::vector<std::string> lines;
    std::vector<std::uint8_t> throwAway;
    try {
        std::size_t start = 0;
        // Splits at '\n' and drops one trailing '\r' per line: "out.bin\r\nx" gives "out.bin" and
        // "x", "a\n" gives "a" and an empty line, and an empty text gives one empty line, since
        // the loop also runs at start == size.
        while (start <= parameterText.size()) {
            std::size_t end = parameterText.find('\n', start);
            if (end == std::string::npos) end = parameterText.size();
            std::string line = parameterText.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            start = end + 1;
        }
    } catch (...) {
        return {RequestResult::noAnswerStream, "no memory for the request's parameters"};
    }
    // For a download kind the first line is the target file. A library-path answer goes to
    // throwAway and is dropped when this returns.
    return runRequest(kind, &throwAway, &lines, sink, decryptAnswer, client);
}

}  // namespace server
