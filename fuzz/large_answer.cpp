// Both answer readers over a large answer made from a small input: its first third repeated 16 times, its
// middle third repeated up to about 1 MiB, its last third repeated 32 times (many openings, a long body,
// many closings). A cost that grows faster than the answer shows up as a time-out of scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/server_client.h"

namespace {

void repeat(std::string& answer, const std::string& piece, std::size_t untilSize) {
    if (piece.empty()) return;
    while (answer.size() < untilSize) answer += piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kBodyBytes = std::size_t{2} << 20;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t third = size / 3;
    const std::string opening = input.substr(0, third);
    const std::string body = input.substr(third, third);
    const std::string closing = input.substr(2 * third);
    std::string answer;
    answer.reserve(16 * opening.size() + kBodyBytes + body.size() + 32 * closing.size());
    repeat(answer, opening, 16 * opening.size());
    repeat(answer, body, answer.size() + kBodyBytes);
    repeat(answer, closing, answer.size() + 32 * closing.size());

    server::ServerClient client;
    client.session.requestId = "4821";
    (void)client.parseAuthAnswer(answer);
    std::size_t entries = 0;
    (void)client.parseFileList(
        answer, [&entries](std::unique_ptr<server::FileInfo>) { return ++entries < 100000 ? 1 : 0; });
    return 0;
}
