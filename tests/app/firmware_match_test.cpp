// The rule that keeps another product's firmware out of a box: the catalogue folder and the references the
// container names, against the box's own reference and its identity check.
#include <gtest/gtest.h>

#include "app/firmware_match.h"

namespace {

using app::BoxReference;
using app::matchFirmware;

// Container shared by most cases: its first line holds only the count, so it names no product and
// the verdict rests on the folder and the box.
const std::string kPlain = "1\r\nRESET\r\nERASE_USER_DATA\r\n:0000000aff\n:00000001FF\n";

// One row of the table: the box, folder and container handed to matchFirmware, and what must come
// back; words lists fragments, each of which must appear in the refusal sentence.
struct MatchCase {
    const char* name;
    BoxReference box;
    const char* folder;
    std::string container;
    bool matches;
    // The product the firmware is taken to be for: the reference the container names when it names
    // one, otherwise the folder's, otherwise empty.
    std::string firmwareReference;
    std::vector<const char*> words;  // in the sentence
};

TEST(FirmwareMatch, FolderAndContainerAgainstTheBox) {
    const MatchCase cases[] = {
        {"AK02 firmware into an AK02 box", {"AK02", true}, "AK02", kPlain, true, "AK02", {}},
        {"an older AK02 folder", {"AK02", true}, "AK02/Older", kPlain, true, "AK02", {}},
        {"the top folder names no product", {"AK02", true}, "", kPlain, true, "", {}},
        {"a folder that is no product", {"AK02", true}, "Notes", kPlain, true, "", {}},
        {"AK03 firmware into an AK02 box",
         {"AK02", true},
         "AK03",
         kPlain,
         false,
         "AK03",
         {"'ak_fw.hex'", "AK03", "catalogue folder /AK03", "AK02"}},
        {"AK02 firmware into an AK03 box",
         {"AK03", true},
         "AK02/Older",
         kPlain,
         false,
         "AK02",
         {"AK02", "catalogue folder /AK02/Older", "AK03"}},
        {"a damaged box, its own product's folder",
         {"AK", false},
         "AK02",
         kPlain,
         false,
         "AK02",
         {"identity failed its check", "'AK'", "AK02"}},
        {"a damaged box, no reference at all",
         {"", false},
         "",
         kPlain,
         false,
         "",
         {"identity failed its check", "no reference"}},
        {"the container names another product",
         {"AK02", true},
         "",
         "1 AK03\r\nRESET\r\n:0000000aff\n",
         false,
         "AK03",
         {"names AK03", "AK02"}},
        {"the container names the box's product",
         {"AK02", true},
         "AK02",
         "1 AK02 RESET\r\n:0000000aff\n",
         true,
         "AK02",
         {}},
        {"a reference inside an image is data, not a name",
         {"AK02", true},
         "AK02",
         "1\r\n:0000000aff\n:00000001FF AK03\n:0000000bff\nAK03\n",
         true,
         "AK02",
         {}},
        {"a word that only contains a reference",
         {"AK02", true},
         "AK02",
         "1 XAK03 AK03X\r\n:0000000aff\n",
         true,
         "AK02",
         {}},
    };
    // A box whose identity failed its check is refused even with its own product's folder, and
    // only whole words on the container's first line count: AK03 after image records or inside
    // XAK03 does not break the match.
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const app::FirmwareMatch match = matchFirmware(c.box, "ak_fw.hex", c.folder, c.container);
        EXPECT_EQ(match.matches, c.matches);
        EXPECT_EQ(match.firmwareReference, c.firmwareReference);
        // The sentence is empty exactly when the firmware matches, so every refusal carries an
        // explanation.
        EXPECT_EQ(match.sentence.empty(), c.matches) << match.sentence;
        for (const char* word : c.words)
            EXPECT_NE(match.sentence.find(word), std::string::npos) << match.sentence;
    }
}

// Only the first component counts, after any leading slash, and only when it is a product:
// Older/AK03 gives empty because Older comes first, and _FIX names none.
TEST(FirmwareMatch, FolderReferenceIsTheFirstComponentWhenItIsAProduct) {
    EXPECT_EQ(app::folderReference("AK02"), "AK02");
    EXPECT_EQ(app::folderReference("/AK03/Older"), "AK03");
    EXPECT_EQ(app::folderReference("Older/AK03"), "");
    EXPECT_EQ(app::folderReference("_FIX"), "");
    EXPECT_EQ(app::folderReference(""), "");
}

}  // namespace
