/*
 * Checks the window's start-up path. It covers the exact view calls of the create handler and
 * where each start-up duty runs among them, the product and country lists it fills, and the
 * per-user private temporary folder that holds the two temporary image paths. It then checks how
 * privateTempFolder treats whatever already stands at its fixed name: nothing, its own private
 * folder, an open folder, a plain file, or a link. It also checks makeTempImagePaths when there is
 * no usable temporary folder. RecordingDuties stamps each duty with the number of view calls seen
 * so far, so its place in the sequence can be compared.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/log.h"
#include "catalogue/banner.h"
#include "platform/private_folders.h"
#include "platform/temporary_folder.h"
#include "shell_fixture.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace app::testing {
namespace {

// Notes where in the sequence of view calls each duty ran.
class RecordingDuties : public StartupDuties {
public:
    explicit RecordingDuties(RecordingView& view) : view_(view) {}
    void setServerDefaults(View&) override { note("setServerDefaults"); }
    void setDisconnected(View&) override { note("setDisconnected"); }
    void configureBootloader(View&) override { note("configureBootloader"); }
    void keepTempImagePaths(const std::array<std::string, 2>& paths) override { tempImagePaths = paths; }
    std::vector<std::string> notes;
    std::array<std::string, 2> tempImagePaths;

private:
    // The number after "@" is how many view calls RecordingView had recorded when the duty ran.
    void note(const std::string& duty) { notes.push_back(duty + "@" + std::to_string(view_.calls().size())); }
    RecordingView& view_;
};

// symlink_status does not follow links, so a symbolic link pointing at a folder reports as a
// symlink and fails this check.
bool isRealFolder(const std::string& path) {
    return std::filesystem::symlink_status(path).type() == std::filesystem::file_type::directory;
}

using StartupTest = ShellTest;

TEST_F(StartupTest, CreateHandlerStepsInOrder) {
    testsupport::TempDir tmp;
    RecordingDuties duties(view);
    {
        // The temporary-folder override lasts only for this block, around the create handler.
        const platform::TemporaryFolderOverride temporaryFolder(tmp.path());
        activeFormCreate(view, log, duties);
    }

    const std::vector<std::string> expected = {
        "setText(lbVersion, v1.2.7)",        "appendLog(" + catalogue::welcomeBanner + ")",
        "setItems(lbProducts, 11)",          "setSelectedIndex(lbProducts, -1)",
        "setVisible(btOps, false)",          "setColor(gPanel, 203,223,248)",
        "setItems(cbCountries, 246)",        "setSelectedIndex(cbCountries, -1)",
        "setEnabled(tmConnect, true)",       "setColor(lConnected, 209,209,209)",
        "setText(lConnected, Disconnected)",
    };
    EXPECT_EQ(view.calls(), expected);

    // "setServerDefaults@4" means it ran after the fourth call, the product list's
    // setSelectedIndex. The other two duties ran after all eleven calls, in that order.
    EXPECT_EQ(duties.notes, (std::vector<std::string>{"setServerDefaults@4", "setDisconnected@11",
                                                      "configureBootloader@11"}));

    const auto products = view.items(Control::productList);
    ASSERT_EQ(products.size(), 11u);
    EXPECT_EQ(products[3], "[AK03] Arvex Kiro Advanced");
    EXPECT_EQ(view.items(Control::countryList).back(), "Zimbabwe");

    // The folder is the overridden temporary folder plus the per-user fixed name, with a trailing
    // slash, and both image paths lie inside it.
    const std::string folder = tmp.path() + "/arvex-updater-" + platform::userTag() + "/";
    EXPECT_EQ(duties.tempImagePaths[0], folder + "temp1.bin");
    EXPECT_EQ(duties.tempImagePaths[1], folder + "temp2.bin");
    EXPECT_TRUE(testsupport::onlyOwnerMayEnter(folder));
}

TEST(PrivateTempFolder, RefusesWhatIsNotOursAndPrivate) {
    const std::string own = "arvex-updater-" + platform::userTag();
    struct Case {
        const char* what;
        void (*plant)(const std::string& path);  // what stands at the fixed name beforehand
        bool fixedNameUsed;
    } cases[] = {
        {"nothing", [](const std::string&) {}, true},
        {"our private folder", [](const std::string& p) { ASSERT_TRUE(platform::makePrivateFolder(p)); },
         true},
        {"a folder open to others",
         [](const std::string& p) {
             std::filesystem::create_directory(p);
             std::filesystem::permissions(p, std::filesystem::perms::all);
         },
         false},
        {"a plain file", [](const std::string& p) { std::ofstream(p) << "x"; }, false},
    };
    // fixedNameUsed says whether the fixed name may be taken. When it may not, privateTempFolder
    // must still return some other folder, and that folder must be private and real.
    for (const Case& c : cases) {
        testsupport::TempDir tmp;
        const std::string fixed = tmp.path() + "/" + own;
        c.plant(fixed);
        const auto folder = privateTempFolder(tmp.path() + "/");
        ASSERT_TRUE(folder.has_value()) << c.what;
        // For the open folder and the plain file the result differs from the fixed name but still
        // passes the owner-only and real-folder checks below.
        EXPECT_EQ(*folder == fixed + "/", c.fixedNameUsed) << c.what << ": " << *folder;
        EXPECT_EQ(folder->back(), '/');
        EXPECT_TRUE(testsupport::onlyOwnerMayEnter(*folder)) << c.what;
        EXPECT_TRUE(isRealFolder(*folder)) << c.what;
    }
}

TEST(PrivateTempFolder, RefusesALinkToAPrivateFolder) {
    testsupport::TempDir tmp;
    const std::string fixed = tmp.path() + "/arvex-updater-" + platform::userTag();
    ASSERT_TRUE(platform::makePrivateFolder(fixed + "-target"));
    ARVEX_MAKE_OR_SKIP(testsupport::makeSymbolicLink(fixed + "-target", fixed));
    const auto folder = privateTempFolder(tmp.path() + "/");
    ASSERT_TRUE(folder.has_value());
    // The link's target is private, yet the link at the fixed name is not taken; isRealFolder
    // confirms the chosen path is not a link.
    EXPECT_NE(*folder, fixed + "/");
    EXPECT_TRUE(testsupport::onlyOwnerMayEnter(*folder));
    EXPECT_TRUE(isRealFolder(*folder));
}

TEST(TempImagePaths, WithoutATemporaryFolder) {
    // With an empty folder the bare names come back. With a folder that does not exist, both paths
    // are empty.
    EXPECT_EQ(makeTempImagePaths(""), (std::array<std::string, 2>{"temp1.bin", "temp2.bin"}));
    testsupport::TempDir tmp;
    const auto none = makeTempImagePaths(tmp.path() + "/does-not-exist");
    EXPECT_EQ(none, (std::array<std::string, 2>{"", ""}));
}

}  // namespace
}  // namespace app::testing
