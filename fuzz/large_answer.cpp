// Both answer readers over the input repeated up to about 1 MiB: many openings and closings from a small
// input. A cost that grows faster than the answer shows up as a time-out of scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/server_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kAnswerBytes = std::size_t{1} << 20;
    if (size == 0) return 0;
    const std::string piece(reinterpret_cast<const char*>(data), size);
    std::string answer;
    answer.reserve(kAnswerBytes + size);
    while (answer.size() < kAnswerBytes) answer += piece;

    server::ServerClient client;
    client.session.requestId = "4821";
    (void)client.parseAuthAnswer(answer);
    std::size_t entries = 0;
    (void)client.parseFileList(answer, [&entries](std::unique_ptr<server::FileInfo>, int, void*) {
        return ++entries < 100000 ? 1 : 0;
    });
    return 0;
}
