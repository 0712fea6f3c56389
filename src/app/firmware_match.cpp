/*
 * Decides whether a firmware container may be programmed into a box by comparing the box's
 * reported reference with the product the catalogue folder names and with the product references
 * found in the container's unprogrammed text ahead of its first image. folderReference and
 * containerReferences each return only words the product catalogue knows, and matchFirmware
 * combines them into a verdict, a firmware reference and a sentence for the window.
 */
#include "app/firmware_match.h"

#include <algorithm>
#include <cctype>

#include "catalogue/products.h"

namespace app {
namespace {

// A reference of the product table that a box can report ("_FIX" stands for a failed identity).
bool isProductReference(std::string_view word) {
    // "_FIX" is refused before the catalogue lookup, so a box whose identity failed can never
    // appear to name a real product.
    if (word.empty() || word == "_FIX") return false;
    return catalogue::findProductByReference(std::string(word)).has_value();
}

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Where the first image starts: the marker line of image A, else that of image B, else the end.
std::size_t firstMarker(std::string_view container) {
    // Either search may give npos; the earlier position found wins, and npos results only when
    // neither marker line appears.
    const std::size_t a = container.find(":0000000aff");
    const std::size_t b = container.find(":0000000bff");
    return std::min(a, b);
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

std::string folderReference(std::string_view folder) {
    while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    const std::string_view first = folder.substr(0, folder.find('/'));
    return isProductReference(first) ? std::string(first) : std::string();
}

std::vector<std::string> containerReferences(std::string_view container) {
    // firstMarker can return npos, so the length is clamped to the container's size, and the whole
    // text is scanned when it has no marker.
    const std::string_view head = container.substr(0, std::min(firstMarker(container), container.size()));
    std::vector<std::string> references;
    std::size_t at = 0;
    // Words are maximal runs of letters, digits and '_'; every other byte only separates them. For
    // "AK02 AK02,AK03" the result is {"AK02", "AK03"} when both are catalogue products, because
    // repeats are skipped by a linear search that keeps first-seen order.
    while (at < head.size()) {
        if (!isWordCharacter(head[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < head.size() && isWordCharacter(head[end])) ++end;
        const std::string word(head.substr(at, end - at));
        if (isProductReference(word) &&
            std::find(references.begin(), references.end(), word) == references.end())
            references.push_back(word);
        at = end;
    }
    return references;
}

FirmwareMatch matchFirmware(const BoxReference& box, std::string_view fileName, std::string_view folder,
                            std::string_view container) {
    FirmwareMatch match;
    const std::string fromFolder = folderReference(folder);
    std::string named;  // the first reference the container names that is not the box's
    // With a checked identity the box's own reference is passed over; with a failed one, the first
    // reference of any kind is taken.
    for (const std::string& reference : containerReferences(container))
        if (reference != box.reference || !box.identityChecked) {
            named = reference;
            break;
        }
    // The folder's product takes precedence over what the container names.
    match.firmwareReference = !fromFolder.empty() ? fromFolder : named;
    const std::string where = "catalogue folder /" + std::string(folder);
    const std::string boxName = box.reference.empty() ? "no reference" : "reference " + quoted(box.reference);

    // The checks run in a fixed order and the first failing one decides: failed identity, then a
    // folder for another product, then a container naming another product.
    if (!box.identityChecked) {
        match.matches = false;
        match.sentence =
            "this box's identity failed its check (it reports " + boxName + "), so " + quoted(fileName) +
            (match.firmwareReference.empty() ? std::string(" cannot be matched with it")
                                             : ", firmware for " + match.firmwareReference + " (" + where +
                                                   "), cannot be matched with it");
        return match;
    }
    if (!fromFolder.empty() && fromFolder != box.reference) {
        match.matches = false;
        match.sentence = quoted(fileName) + " is firmware for " + fromFolder + " (" + where +
                         "), and this box is an " + box.reference;
        return match;
    }
    if (!named.empty()) {
        match.matches = false;
        // This branch is reached only when the folder names no product or names the box's own, so
        // the container's reference replaces it here.
        match.firmwareReference = named;
        match.sentence =
            quoted(fileName) + " names " + named + " as its product, and this box is an " + box.reference;
        return match;
    }
    // No check failed: matches stays true and the sentence empty, while firmwareReference may
    // still carry the folder's product.
    return match;
}

}  // namespace app
