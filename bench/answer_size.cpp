// Memory and time of reading large answers, against their size.
//   answer_size filelist [ENTRIES]    a FILELIST answer of ENTRIES rows (default 700000, about 60 MB), its
//   rows
//                                     kept as the catalogue keeps them; peak memory / answer size against 4
//   answer_size openings [MEGABYTES]  an AUTH answer of MEGABYTES (default 8) with 16 "<zekCom>" openings and
//                                     32 closings that never form a document; CPU seconds of the reader
// Peak memory is the process's maximum resident set (getrusage), so each mode runs in a process of its own.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "server/documents.h"
#include "server/server_client.h"

namespace {

constexpr double kMemoryLimit = 4.0;  // peak resident memory per byte of answer

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::string fileListEntry(std::size_t i) {
    const std::string id = std::to_string(100000 + i);
    return "<file fileid=\"" + id + "\" name=\"fw_" + id + ".hex\" size=\"524288\" type=\"10\" price=\"" +
           std::to_string(i % 20) + ".90\" path=\"/AK02\"/>\n";
}

// Built at its exact size, so that the answer takes no more memory than its bytes.
std::string fileListAnswer(std::size_t entries) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zekCom><resp id=\"4821\" serverkey=\"K\" "
        "cred=\"12\"><loc p=\"AK02\"/>\n";
    const std::string tail = "</resp></zekCom>";
    std::size_t size = head.size() + tail.size();
    for (std::size_t i = 0; i < entries; ++i) size += fileListEntry(i).size();
    std::string answer;
    answer.reserve(size);
    answer += head;
    for (std::size_t i = 0; i < entries; ++i) answer += fileListEntry(i);
    answer += tail;
    return answer;
}

// Every candidate element holds an unclosed <a>, so no candidate forms a document.
std::string manyOpeningsAnswer(std::size_t megabytes) {
    std::string answer = "debug: ";
    for (int i = 0; i < 16; ++i) answer += "<zekCom>";
    answer += "<resp id=\"4821\" serverkey=\"K\">AUTH_OK</resp><a>";
    answer.append(megabytes << 20, 'x');
    for (int i = 0; i < 32; ++i) answer += "</zekCom>";
    return answer;
}

int fileList(std::size_t entries) {
    const std::string answer = fileListAnswer(entries);
    const double answerMegabytes = static_cast<double>(answer.size()) / (1024.0 * 1024.0);
    const double before = peakMegabytes();
    server::ServerClient client;
    client.session.requestId = "4821";
    std::vector<std::unique_ptr<server::FileInfo>> rows;
    const double began = cpuSeconds();
    const server::FileListResult result =
        client.parseFileList(answer, [&](std::unique_ptr<server::FileInfo> entry) {
            rows.push_back(std::move(entry));
            return 1;
        });
    const double cpu = cpuSeconds() - began;
    const double peak = peakMegabytes();
    if (result != server::FileListResult::done || rows.size() != entries) {
        std::fprintf(stderr, "answer_size: %zu of %zu rows read\n", rows.size(), entries);
        return 1;
    }
    const double ratio = peak / answerMegabytes;
    std::printf("answer_size filelist: %zu rows, answer %.1f MiB\n", entries, answerMegabytes);
    std::printf("  peak resident:  %7.1f MiB (%.1f MiB before reading)\n", peak, before);
    std::printf("  CPU time:       %7.2f s\n", cpu);
    std::printf("  ratio:          %.2f x the answer (limit %.0f)\n", ratio, kMemoryLimit);
    return ratio < kMemoryLimit ? 0 : 1;
}

int manyOpenings(std::size_t megabytes) {
    const std::string answer = manyOpeningsAnswer(megabytes);
    server::ServerClient client;
    client.session.requestId = "4821";
    const double began = cpuSeconds();
    const server::AuthAnswer result = client.parseAuthAnswer(answer);
    const double cpu = cpuSeconds() - began;
    std::printf("answer_size openings: %.1f MiB, 16 openings, 32 closings: result %d\n",
                static_cast<double>(answer.size()) / (1024.0 * 1024.0), static_cast<int>(result));
    std::printf("  CPU time:       %7.2f s (%.1f MB/s)\n", cpu,
                static_cast<double>(answer.size()) / 1e6 / (cpu > 0 ? cpu : 1e-9));
    std::printf("  peak resident:  %7.1f MiB\n", peakMegabytes());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "filelist";
    const long long count = argc > 2 ? std::atoll(argv[2]) : 0;
    if (mode == "filelist") return fileList(count > 0 ? static_cast<std::size_t>(count) : 700000);
    if (mode == "openings") return manyOpenings(count > 0 ? static_cast<std::size_t>(count) : 8);
    std::fprintf(stderr, "usage: answer_size filelist [ENTRIES] | openings [MEGABYTES]\n");
    return 2;
}
