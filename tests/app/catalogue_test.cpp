// The firmware catalogue dialog: which entries are listed, captions, folders and downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "road_fixture.h"
#include "sim/server/sample_catalogue.h"
#include "support/temp_dir.h"

namespace app::testing {
namespace {

// Builds one catalogue entry in the server's FILELIST form; the size defaults to "100" and the
// price is always "3", which WhichEntriesAreListed reads back as the row's subitems {"100", "3"}.
std::string file(const std::string& id, const std::string& name, const std::string& type,
                 const std::string& size = "100") {
    return "<file fileid=\"" + id + "\" name=\"" + name + "\" type=\"" + type + "\" size=\"" + size +
           "\" price=\"3\"/>";
}

// Collects the captions in row order, so that a whole listing can be compared in one EXPECT_EQ.
std::vector<std::string> captions(const std::vector<ListRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.caption);
    return out;
}

// Each test starts with the "good" box plugged in and one connect tick run, and stops at once
// unless the update button is then enabled.
class Catalogue : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        plugIn("good");
        connectTick();
        ASSERT_TRUE(enabled(Control::updateButton));
    }

    // Direct access to the server client's session: tests write requestId, currentFolderId and
    // authenticated into it and read credit back.
    server::SessionValues& session() { return logic().serverClient().session; }

    // A FILELIST answer for the request id in use.
    std::string listAnswer(const std::string& entries, const std::string& location = "") {
        // The request id is set to the same "4321" the answer carries, so that the answer matches
        // the request in use; cred="5" is what WhichEntriesAreListed later finds as the session's
        // credit.
        session().requestId = "4321";
        return "<zekCom><resp id=\"4321\" serverkey=\"77\" cred=\"5\"><loc p=\"" + location + "\"/>" +
               entries + "</resp></zekCom>";
    }
};

TEST_F(Catalogue, WhichEntriesAreListed) {
    struct Case {
        const char* name;
        std::string folder;
        std::string entries;
        std::vector<std::string> listed;
    };
    // In folder "0", types "10" and "00" are listed and L1, L0 and Lx are not; in folder "7" an L1
    // ".." entry is listed as the link up. An unknown type such as "X0", or a one-character type
    // such as "1", ends the list, so valid entries after it are dropped.
    const Case cases[] = {
        {"allKinds",
         "0",
         file("1", "fw.hex", "10") + file("2", "Old", "00") + file("3", "up", "L1") +
             file("4", "other", "L0") + file("5", "odd", "Lx"),
         {"fw.hex", "Old"}},
        {"linkUpBelowTheTop", "7", file("3", "..", "L1") + file("1", "fw.hex", "10"), {"..", "fw.hex"}},
        {"unknownTypeEndsTheList",
         "0",
         file("1", "a.hex", "10") + file("2", "b", "X0") + file("3", "c.hex", "10"),
         {"a.hex"}},
        {"oneCharacterTypeEndsTheList", "0", file("1", "a.hex", "10") + file("2", "b.hex", "1"), {"a.hex"}},
    };
    for (const Case& c : cases) {
        session().currentFolderId = c.folder;
        logic().showFileList(listAnswer(c.entries));
        EXPECT_EQ(captions(view.rows()), c.listed) << c.name;
        EXPECT_TRUE(visible(Control::firmwareDialog)) << c.name;
    }
    // These rows come from the last case, so rows[0] is "a.hex" of type "10", with its size and
    // price as subitems.
    const auto rows = view.rows();
    EXPECT_EQ(rows[0].icon, 1);
    EXPECT_EQ(rows[0].subItems, (std::vector<std::string>{"100", "3"}));
    EXPECT_TRUE(called("setColumnWidths(270, 80)"));
    EXPECT_EQ(session().credit, "5");
}

TEST_F(Catalogue, NothingToListSaysNoNewUpdates) {
    // An empty answer only logs "No new updates." and leaves the dialog hidden.
    logic().showFileList(listAnswer(""));
    EXPECT_TRUE(logged("No new updates."));
    EXPECT_FALSE(visible(Control::firmwareDialog));
    // The list ends at its first entry, so nothing is listed and no row is left over from before.
    logic().showFileList(listAnswer(file("1", "a.hex", "1")));  // a one-character type first
    EXPECT_FALSE(visible(Control::firmwareDialog));
    EXPECT_TRUE(view.rows().empty());
}

TEST_F(Catalogue, ActionCaptionFollowsTheSelection) {
    // The captions show that case does not matter: "FW.HEX" and "Fw.Hex" both give "Update
    // firmware". "fwhex" has no ".hex" ending and gives "Download". Type "01" gives "Go". The last
    // entry also carries the size "abc".
    logic().showFileList(listAnswer(file("1", "FW.HEX", "10") + file("2", "Fw.Hex", "11") +
                                    file("3", "notes.txt", "10") + file("4", "Old", "01") +
                                    file("5", "fwhex", "10", "abc")));
    const std::pair<int, const char*> expected[] = {
        {0, "Update firmware"}, {1, "Update firmware"}, {2, "Download"}, {3, "Go"}, {4, "Download"}};
    for (auto [row, caption] : expected) {
        view.selectRow(row);
        logic().onFirmwareSelectionChange(true);
        EXPECT_EQ(view.text(Control::selectFirmwareButton), caption) << row;
        EXPECT_TRUE(enabled(Control::selectFirmwareButton));
    }
    // a size that is not a number leaves the bar's maximum at 0; the save dialog is cancelled
    view.selectRow(4);
    logic().onSelectFirmware();
    EXPECT_TRUE(called("setProgressRange(0, 0)"));
    EXPECT_TRUE(called("askSaveFile(, fwhex)"));

    // Row -1 clears the selection. Calls are cleared before onSelectFirmware, so an empty call
    // list proves it touched the view not at all.
    view.selectRow(-1);
    logic().onFirmwareSelectionChange(true);
    EXPECT_FALSE(enabled(Control::selectFirmwareButton));
    view.clearCalls();
    logic().onSelectFirmware();  // nothing selected: nothing happens
    EXPECT_TRUE(view.calls().empty());
}

TEST_F(Catalogue, FoldersAreRememberedAfterCancel) {
    logic().onUpdate();
    ASSERT_TRUE(visible(Control::firmwareDialog));
    // The top folder of the fixture's server holds two folders and one text file.
    EXPECT_EQ(captions(view.rows()), (std::vector<std::string>{"AK02", "AK03", "release_notes.txt"}));
    choose("AK02");
    // Opening a folder stores the server's id for it as the current folder.
    const std::string folder = session().currentFolderId;
    EXPECT_EQ(folder, server.idOf("AK02"));
    EXPECT_EQ(view.rows()[0].icon, 0);  // the link back up, below the top folder
    logic().onCancelFirmwareDialog();
    EXPECT_FALSE(visible(Control::firmwareDialog));
    EXPECT_TRUE(enabled(Control::mainPanel));
    // Opening the dialog again sends the remembered folder in the request, and the path shown is
    // "/AK02".
    logic().onUpdate();
    EXPECT_NE(server.lastDocument().find("folderid=\"" + folder + "\""), std::string::npos);
    EXPECT_EQ(view.text(Control::catalogueFolderPath), "/AK02");
}

TEST_F(Catalogue, DownloadsToFileAndTheirFailures) {
    testsupport::TempDir dir;
    logic().onUpdate();

    // A null save answer stands for a cancelled save dialog: no download, and the dialog stays
    // open.
    view.queueSaveAnswer(std::nullopt);  // cancelled: nothing at all
    choose("release_notes.txt");
    EXPECT_TRUE(visible(Control::firmwareDialog));

    sim::ServerFaults faults;
    // The server sends a body cut down to 3 bytes. The download fails as corrupt, and the dialog
    // stays open with its button usable again.
    faults.shortBodyBytes = 3;
    server.setFaults(faults);
    view.queueSaveAnswer(dir.file("notes.txt"));
    choose("release_notes.txt");
    EXPECT_TRUE(logged("Error: File is corrupt"));
    EXPECT_TRUE(visible(Control::firmwareDialog));
    EXPECT_TRUE(enabled(Control::selectFirmwareButton));  // enabled again after the download

    // Without faults, the saved file has the same size as the sample release notes in the server's
    // folder, and a successful download closes the dialog.
    server.setFaults({});
    view.queueSaveAnswer(dir.file("notes.txt"));
    choose("release_notes.txt");
    EXPECT_TRUE(logged("Download success"));
    EXPECT_FALSE(visible(Control::firmwareDialog));
    EXPECT_EQ(testsupport::readBytes(dir.file("notes.txt")).size(),
              std::filesystem::file_size(server.catalogueFolder() + "/" + sim::kSampleReleaseNotes));
    EXPECT_TRUE(called("askSaveFile(, release_notes.txt)"));
}

// A server that sends more than it announced: the window's own line, the cause in debug mode, the chosen
// file as it was and nothing beside it.
TEST_F(Catalogue, TooMuchDataKeepsTheChosenFile) {
    testsupport::TempDir dir;
    logic().onUpdate();
    // Debug mode is needed for the cause line to reach the view's calls.
    logic().onDebugModeToggle();
    // The file already holds the user's content before the download. After the failure it must
    // still hold exactly that, and the folder must hold no other file.
    std::ofstream(dir.file("notes.txt")) << "the user's own file";
    sim::ServerFaults faults;
    // The reply announces 3 bytes and then sends more, which the expected cause line names.
    faults.replyBody = "1\r\n3||\r\nmore than three bytes";
    server.setFaults(faults);
    view.queueSaveAnswer(dir.file("notes.txt"));
    choose("release_notes.txt");
    EXPECT_TRUE(logged("Error: File is corrupt"));
    const auto calls = view.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.find("the server sent more than the 3 bytes it announced") != std::string::npos;
    }));
    EXPECT_EQ(testsupport::readBytes(dir.file("notes.txt")), "the user's own file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Catalogue, TheSaveDialogIsOfferedTheLastPathComponentOnly) {
    // Only the text after the last '/' or '\\' is offered. A name that ends in a separator, or
    // that is "..", falls back to "download.bin".
    const std::pair<const char*, const char*> cases[] = {
        {"../../etc/passwd", "passwd"}, {"tools\\setup.exe", "setup.exe"}, {"docs/", "download.bin"},
        {"..", "download.bin"},         {"notes.txt", "notes.txt"},
    };
    for (auto [name, offered] : cases) {
        logic().showFileList(listAnswer(file("3", name, "10")));
        // Calls are cleared on each pass, so called() sees only this entry's save dialog.
        view.clearCalls();
        view.selectRow(0);
        logic().onSelectFirmware();  // the dialog is cancelled
        EXPECT_TRUE(called(std::string("askSaveFile(, ") + offered + ")")) << name;
    }
}

TEST_F(Catalogue, WhileADownloadRunsTheDialogIsLocked) {
    logic().onUpdate();
    choose("AK02");
    view.clearCalls();
    choose("ak02_fw_1.3.hex");
    const auto calls = view.calls();
    // Gives the index of the call's first occurrence, or calls.size() if the call never happened.
    const auto first = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto locked = first("setEnabled(lvListFW, false)");
    // The list must be disabled at all. The button and Button3 must be disabled before the message
    // loop runs, and the list enabled again only after it.
    ASSERT_LT(locked, static_cast<long>(calls.size()));
    EXPECT_LT(first("setEnabled(btSelectFirmware, false)"), first("processEvents()"));
    EXPECT_LT(first("setEnabled(Button3, false)"), first("processEvents()"));
    EXPECT_LT(first("processEvents()"), first("setEnabled(lvListFW, true)"));
    // Waits up to 60 s for the download and what follows it to finish before teardown.
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
}

// A download's progress handlers run the message loop: the timers and buttons start nothing meanwhile.
TEST_F(Catalogue, NothingStartsWhileADownloadRuns) {
    logic().onUpdate();
    choose("AK02");
    // Each handler tries to start an operation or, for the connect timer with the box unplugged,
    // to drop the connection; the box is plugged back in afterwards.
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"connect timer, box gone",
         [&] {
             box->unplug();
             logic().onConnectTimer();
             box->plug();
         }},
        {"Reconnect", [&] { logic().onReconnect(); }},
        {"Read data", [&] { logic().onReadData(); }},
        {"Factory Settings", [&] { logic().onFactorySettings(); }},
        {"Load firmware", [&] { logic().onLoadFirmware(); }},
    };
    std::vector<std::string> acted;
    bool tried = false;
    view.setOnProcessEvents([&] {
        // std::exchange returns false only on the first call, so the handlers run inside the first
        // processEvents of the download and are not re-entered by the processEvents calls they
        // make themselves.
        if (std::exchange(tried, true)) return;
        for (const auto& [name, handler] : handlers) {
            handler();
            // A handler counts as having acted if, after it, an operation is running or the device
            // is no longer connected.
            if (logic().operationRunning() || !logic().deviceConnected()) acted.emplace_back(name);
            ASSERT_TRUE(waitIdle());
        }
    });
    choose("ak02_fw_1.3.hex");
    // The hook is removed so that later message-loop runs call nothing.
    view.setOnProcessEvents({});
    EXPECT_TRUE(tried);
    // acted.front() is evaluated only when the check fails, that is, when acted is not empty.
    EXPECT_TRUE(acted.empty()) << acted.front();
    // The open dialog would come from "Load firmware", had it started.
    EXPECT_FALSE(called("askOpenFile(Hex files (*.hex)|*.hex|All files (*.*)|*.*)"));
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(logged("Firmware has been updated successfully"));
}

TEST_F(Catalogue, UpdateNeedsALoginAndNoOperation) {
    session().authenticated = false;
    logic().onUpdate();
    EXPECT_TRUE(logged("Error: Device not logged"));
    EXPECT_FALSE(visible(Control::firmwareDialog));
}

}  // namespace
}  // namespace app::testing
