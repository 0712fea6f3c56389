// The file list reader over any text; every entry it hands on is classified. The entries must be those of
// the whole answer read at once (readFirstZekCom), which the reader reads in outline to save memory.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/answer_reader.h"
#include "server/server_client.h"

namespace {

// The fileid of every entry of the first resp element, read from the whole tree.
std::vector<std::string> entriesReadWhole(const std::string& answer, bool& usable) {
    std::vector<std::string> ids;
    tinyxml2::XMLDocument document(true, tinyxml2::COLLAPSE_WHITESPACE);
    const tinyxml2::XMLElement* root = server::readFirstZekCom(answer, document);
    const tinyxml2::XMLElement* resp = root != nullptr ? root->FirstChildElement("resp") : nullptr;
    usable =
        resp != nullptr && resp->Attribute("id") != nullptr && std::string(resp->Attribute("id")) == "4821";
    if (!usable) return ids;
    for (const tinyxml2::XMLElement* file = resp->FirstChildElement("file"); file != nullptr;
         file = file->NextSiblingElement("file"))
        if (const char* id = file->Attribute("fileid")) ids.emplace_back(id);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    server::ServerClient client;
    client.session.requestId = "4821";  // the id the seed answers carry
    std::vector<std::string> ids;
    const server::FileListResult result =
        client.parseFileList(answer, [&ids](std::unique_ptr<server::FileInfo> entry) {
            int subKind = 0;
            (void)server::classifyFileType(entry.get(), &subKind);
            ids.push_back(entry->fileId);
            return ids.size() < 10000 ? 1 : 0;
        });
    bool usable = false;
    const std::vector<std::string> whole = entriesReadWhole(answer, usable);
    if (usable != (result == server::FileListResult::done)) __builtin_trap();
    if (usable && whole.size() < 10000 && ids != whole) __builtin_trap();
    return 0;
}
