/*
 * Loads the folder tree below a root into one flat list of entries, each numbered by its place in
 * that list, and answers lookups over it. `load` resets the state and runs `scan` from the top
 * folder, which numbers all of a folder's visible items before descending into its subfolders,
 * then builds the id-to-index map. `scan` takes per-folder served names and prices from the hidden
 * files it otherwise skips. `children` and `search` walk the whole list; `find` goes through the
 * map.
 */
#include "sim/server/catalogue.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace sim {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A missing ".prices" file leaves the stream failed and the map empty. Splitting at the last blank
// lets names hold blanks: "my file.bin 12" gives name "my file.bin" and price "12"; a line with no
// blank is ignored.
std::map<std::string, std::string> readPrices(const fs::path& folder) {
    std::map<std::string, std::string> prices;
    std::ifstream in(folder / ".prices");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.rfind(' ');
        if (space != std::string::npos) prices[line.substr(0, space)] = line.substr(space + 1);
    }
    return prices;
}

// "%1B[31m" -> "\x1b[31m"; a '%' not followed by two hex digits stays as it is.
std::string unescape(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The `i + 2 < size` test keeps both hex digits inside the text, so "50%" or "50%4" at the
        // end stays as it is.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::map<std::string, std::string> readServedNames(const fs::path& folder) {
    std::map<std::string, std::string> names;
    // Binary mode keeps any '\r' in the line, so it is removed by hand to accept both line-end
    // styles; the split is at the first tab.
    std::ifstream in(folder / ".names", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) names[line.substr(0, tab)] = unescape(line.substr(tab + 1));
    }
    return names;
}

}  // namespace

bool Catalogue::load(const std::string& root) {
    std::error_code error;
    // On a root that is not a folder, the earlier catalogue stays as it was.
    if (!fs::is_directory(root, error)) return false;
    root_ = root;
    entries_.clear();
    byId_.clear();
    scan("0", "");
    // The map is filled only after the recursion, when every entry's id and index are final.
    for (std::size_t index = 0; index < entries_.size(); ++index) byId_.emplace(entries_[index].id, index);
    return true;
}

void Catalogue::scan(const std::string& folderId, const std::string& relative) {
    // Directory iteration errors land in `error`, and the loop then sees no items, so an
    // unreadable folder just lists as empty.
    const fs::path folder = relative.empty() ? fs::path(root_) : fs::path(root_) / relative;
    std::vector<fs::directory_entry> items;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.path().filename().string().rfind('.', 0) != 0) items.push_back(item);
    // Folders first, then files, each by name: a stable numbering from run to run.
    std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        const bool aFolder = a.is_directory(), bFolder = b.is_directory();
        if (aFolder != bFolder) return aFolder;
        return a.path().filename() < b.path().filename();
    });
    const auto prices = readPrices(folder);
    const auto servedNames = readServedNames(folder);
    std::vector<std::pair<std::string, std::string>> subFolders;
    for (const auto& item : items) {
        CatalogueEntry entry;
        // Ids come from the running list size, so a root with folder "a" and file "b" numbers them
        // "1" and "2", and the contents of "a" start at "3".
        entry.id = std::to_string(entries_.size() + 1);
        entry.parentId = folderId;
        const std::string onDisk = item.path().filename().string();
        const auto served = servedNames.find(onDisk);
        entry.name = served != servedNames.end() ? served->second : onDisk;
        entry.relativePath = relative.empty() ? onDisk : relative + "/" + onDisk;
        entry.folder = item.is_directory();
        if (!entry.folder) {
            entry.size = item.file_size(error);
            if (const auto price = prices.find(onDisk); price != prices.end()) entry.price = price->second;
        } else {
            // Subfolders are scanned only after this loop, so each folder's direct children get
            // consecutive ids.
            subFolders.emplace_back(entry.id, entry.relativePath);
        }
        entries_.push_back(std::move(entry));
    }
    for (const auto& [id, path] : subFolders) scan(id, path);
}

std::vector<const CatalogueEntry*> Catalogue::children(const std::string& folderId) const {
    // An empty id stands for the top folder "0".
    const std::string id = folderId.empty() ? "0" : folderId;
    std::vector<const CatalogueEntry*> found;
    for (const CatalogueEntry& entry : entries_)
        if (entry.parentId == id) found.push_back(&entry);
    return found;
}

const CatalogueEntry* Catalogue::find(const std::string& id) const {
    const auto found = byId_.find(id);
    return found != byId_.end() ? &entries_[found->second] : nullptr;
}

std::string Catalogue::folderPath(const std::string& folderId) const {
    const CatalogueEntry* folder = find(folderId);
    return folder != nullptr && folder->folder ? folder->relativePath : std::string();
}

std::vector<const CatalogueEntry*> Catalogue::search(const std::string& folderId,
                                                     const std::string& pattern) const {
    // The prefix is empty for the top folder, for a file's id and for an unknown id, and every
    // file then qualifies.
    const std::string prefix = folderPath(folderId);
    const std::string wanted = lower(pattern);
    std::vector<const CatalogueEntry*> found;
    for (const CatalogueEntry& entry : entries_) {
        if (entry.folder) continue;
        // The added "/" keeps folder "a" from matching "ab/x.bin".
        if (!prefix.empty() && entry.relativePath.rfind(prefix + "/", 0) != 0) continue;
        // An empty pattern matches every file, because `find("")` returns 0.
        if (lower(entry.name).find(wanted) != std::string::npos) found.push_back(&entry);
    }
    return found;
}

std::string Catalogue::fullPath(const CatalogueEntry& entry) const {
    return (fs::path(root_) / entry.relativePath).string();
}

}  // namespace sim
