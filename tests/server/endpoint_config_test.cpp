/*
 * Checks how readEndpointConfig merges an ordered list of settings files into one endpoint, and
 * how defaultConfigPaths chooses that list. Later files win and missing files are passed over. Any
 * error drops every setting and names the path, plus the line when a line is bad. Only a regular
 * file of at most kMaxConfigFileBytes is expected to be read; folders, devices and FIFOs are
 * refused by their type and size. backup-dir accepts only an absolute folder in the running
 * system's form.
 */
#include "server/endpoint_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/temporary_folder.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace {

using namespace server;

TEST(EndpointConfigTest, LaterFilesOverrideEarlierOnes) {
    testsupport::TempDir tmp;
    const std::string system = tmp.file("system.conf"), user = tmp.file("user.conf");
    std::ofstream(system) << "# the vendor's server\nhost = support.vendor.example\nport = 8080\n";
    // A blank line, spaces around the value, a CRLF ending and no spaces around '=' must all parse
    // like the system file's form.
    std::ofstream(user) << "\n  port=8443  \r\nbackup-dir = /srv/workshop/backups\n";
    // missing.conf sits between the two files and adds no error: an absent file is passed over,
    // not reported.
    const EndpointConfigResult read = readEndpointConfig({system, tmp.file("missing.conf"), user});
    EXPECT_EQ(read.error, "");
    // host comes from the system file because the user file leaves it unset, while the user's 8443
    // overrides port 8080.
    EXPECT_EQ(read.endpoint.host, "support.vendor.example");
    EXPECT_EQ(read.endpoint.port, 8443);
    EXPECT_EQ(read.endpoint.backupFolder, "/srv/workshop/backups");
    EXPECT_FALSE(readEndpointConfig({tmp.file("missing.conf")}).endpoint.host.has_value());
}

// A broken later file leaves no setting of the earlier one in use: the window then keeps its built-in host.
TEST(EndpointConfigTest, AnErrorLeavesNoSettingInUse) {
    testsupport::TempDir tmp;
    const std::string system = tmp.file("system.conf"), user = tmp.file("user.conf");
    std::ofstream(system) << "host = support.vendor.example\nport = 8080\n";
    // A folder at the user file's path makes that read fail after the system file has already been
    // read cleanly.
    std::filesystem::create_directory(user);
    const EndpointConfigResult read = readEndpointConfig({system, user});
    EXPECT_NE(read.error, "");
    // The values the system file set are gone too: the result is all or nothing, not whatever was
    // read before the error.
    EXPECT_FALSE(read.endpoint.host.has_value());
    EXPECT_FALSE(read.endpoint.port.has_value());
}

TEST(EndpointConfigTest, MalformedFilesNameFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"host = a\nport = abc\n", "line 2: port wants a number from 1 to 65535, not 'abc'"},
        {"port = 0\n", "line 1: port wants a number"},
        {"port = 70000\n", "line 1: port wants a number"},
        {"host =\n", "line 1: host wants a host name"},
        {"host = http://x\n", "line 1: host wants a host name"},
        {"# fine\nserver: x\n", "line 2: expected 'host = NAME' or 'port = N'"},
        {"colour = blue\n", "line 1: unknown setting 'colour'"},
        {"backup-dir = backups\n", "line 1: backup-dir wants an absolute folder, not 'backups'"},
        {"backup-dir =\n", "line 1: backup-dir wants an absolute folder"},
        {"backup-dir = /a\tb\n", "line 1: backup-dir wants an absolute folder"},
    };
    testsupport::TempDir tmp;
    const std::string path = tmp.file("updater.conf");
    for (const auto& [text, error] : cases) {
        std::ofstream(path) << text;
        const EndpointConfigResult read = readEndpointConfig({path});
        // rfind at 0 tests a prefix, so a case may list only the start of its message, as the port
        // 0 and 70000 cases do; line errors follow the path after a space, not after ': '.
        EXPECT_EQ(read.error.rfind(path + " " + error, 0), 0u) << read.error;
    }
}

// What stands at the settings path, and what reading it gives. Each case ends by itself: the reader looks
// at the file's type and size before it reads a byte, so a FIFO without a writer cannot make it wait.
struct PlacedFile {
    const char* what;
    // Puts whatever the case needs at path; folder is that case's own temporary folder, for
    // anything placed beside it.
    std::function<void(const std::string& path, const std::string& folder)> place;
    const char* errorAfterPath;  // the error's text after "PATH: "; null when the file reads well
    // The host expected after reading; nullopt when none is expected, which includes every error
    // case.
    std::optional<std::string> host;
};

void expectRead(const std::string& path, const PlacedFile& c) {
    const EndpointConfigResult read = readEndpointConfig({path});
    if (c.errorAfterPath == nullptr) {
        EXPECT_EQ(read.error, "");
    } else {
        // Errors about the file as a whole follow the path after ': ', and only their start is
        // compared.
        EXPECT_EQ(read.error.rfind(path + ": " + c.errorAfterPath, 0), 0u) << read.error;
    }
    // Checked in both branches, so an error case also proves that the host was left unset.
    EXPECT_EQ(read.endpoint.host, c.host);
}

// Binary: the sizes below count "\n" as one byte on every system.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(EndpointConfigTest, OnlyASmallRegularFileIsRead) {
    const PlacedFile cases[] = {
        {"a missing file", [](const std::string&, const std::string&) {}, nullptr, std::nullopt},
        {"a file of exactly 64 KiB",
         [&](const std::string& path, const std::string&) {
             const std::string head = "host = big.example\n";
             // With the 19-byte head and a cap of 65536: 19 + 1 for '#' + 65515 x's + 1 for the
             // newline = 65536, the largest size still read.
             write(path, head + "#" + std::string(kMaxConfigFileBytes - head.size() - 2, 'x') + "\n");
             ASSERT_EQ(std::filesystem::file_size(path), kMaxConfigFileBytes);
         },
         nullptr, "big.example"},
        {"a folder",
         [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); },
         "a folder stands where the settings file belongs", std::nullopt},
        {"a sparse file of 200 MB",
         [](const std::string& path, const std::string&) {
             std::ofstream(path) << "host = ";
             // resize_file pads with zero bytes up to 200 000 000; the expected error comes from
             // the size alone, so the file must be refused before its contents are read.
             std::filesystem::resize_file(path, 200'000'000);
         },
         "200000000 bytes is too large for a settings file (at most 65536 bytes)", std::nullopt},
        {"a file one byte over 64 KiB",
         [&](const std::string& path, const std::string&) {
             // '#' + 65535 x's + newline = 65537 bytes, one past the cap.
             write(path, "#" + std::string(kMaxConfigFileBytes - 1, 'x') + "\n");
         },
         "65537 bytes is too large for a settings file", std::nullopt},
    };
    for (const PlacedFile& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir tmp;
        const std::string path = tmp.file("updater.conf");
        c.place(path, tmp.path());
        expectRead(path, c);
    }
}

// The null device ("/dev/null", "NUL" on Windows) named as the settings file is refused, never opened.
TEST(EndpointConfigTest, TheNullDeviceIsRefusedAsASettingsFile) {
    const std::string device = testsupport::nullDevice();
    const EndpointConfigResult read = readEndpointConfig({device});
    // Compared whole, so the advice on what to put there is part of the expected message.
    EXPECT_EQ(read.error, device +
                              ": a character device stands where the settings file belongs; only a regular "
                              "file is read (remove it or replace it with a text file of 'host = NAME' and "
                              "'port = N' lines)");
    EXPECT_FALSE(read.endpoint.host.has_value());
}

// A device name as the settings file (Windows: NUL, CON, COM1, a pipe, in any folder) is refused without
// being opened: nothing waits, nothing is read from a port or a console.
TEST(EndpointConfigTest, DeviceNamesAreRefusedAsSettingsFiles) {
    const std::vector<testsupport::DeviceName> names = testsupport::deviceNames();
    if (names.empty()) GTEST_SKIP() << testsupport::whyNoDeviceNames();
    for (const testsupport::DeviceName& name : names) {
        SCOPED_TRACE(name.path);
        const EndpointConfigResult read = readEndpointConfig({name.path});
        // Entries marked fifo must be reported as a FIFO, and the rest as a character device.
        EXPECT_EQ(
            read.error.rfind(name.path + (name.fifo ? ": a FIFO stands" : ": a character device stands"), 0),
            0U)
            << read.error;
        EXPECT_FALSE(read.endpoint.host.has_value());
    }
}

// What only some systems can put at a path: a link is followed to a good file and to a device, a FIFO is
// never waited on.
struct SpecialPlacedFile {
    const char* what;
    std::function<testsupport::SpecialFile(const std::string& path, const std::string& folder)> place;
    // Reuses PlacedFile for the expectation; its what and place stay empty because expectRead
    // reads only errorAfterPath and host.
    PlacedFile expected;
};

TEST(EndpointConfigTest, LinksAreFollowedAndFifosNeverWaitedOn) {
    const SpecialPlacedFile cases[] = {
        {"a symbolic link to a good file",
         [](const std::string& path, const std::string& folder) {
             write(folder + "/real.conf", "host = linked.example\n");
             return testsupport::makeSymbolicLink(folder + "/real.conf", path);
         },
         {"", {}, nullptr, "linked.example"}},
        {"a symbolic link to /dev/zero",
         [](const std::string& path, const std::string&) {
             // Reading /dev/zero would never reach an end; the expected character-device error
             // shows the type is taken from what the link points to.
             return testsupport::makeSymbolicLink("/dev/zero", path);
         },
         {"",
          {},
          "a character device stands where the settings file belongs; only a regular file is read",
          std::nullopt}},
        {"a FIFO without a writer",
         [](const std::string& path, const std::string&) { return testsupport::makeFifo(path); },
         {"", {}, "a FIFO stands where the settings file belongs", std::nullopt}},
    };
    for (const SpecialPlacedFile& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir tmp;
        const std::string path = tmp.file("updater.conf");
        ARVEX_MAKE_OR_SKIP(c.place(path, tmp.path()));
        expectRead(path, c.expected);
    }
}

// A bad value is quoted in the error, but only its start: a long line does not become a long message.
TEST(EndpointConfigTest, ErrorsQuoteOnlyTheStartOfALongValue) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("updater.conf");
    std::ofstream(path) << "port = " << std::string(30000, '9') << "\n";
    const EndpointConfigResult read = readEndpointConfig({path});
    // Only the first 64 characters of the 30000-digit value are quoted, followed by '...'.
    EXPECT_EQ(read.error,
              path + " line 1: port wants a number from 1 to 65535, not '" + std::string(64, '9') + "...'");
}

TEST(EndpointConfigTest, DefaultPathsFollowXdg) {
    if (testsupport::onWindows()) GTEST_SKIP() << "Windows keeps settings in %PROGRAMDATA% and %APPDATA%";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg != nullptr ? oldXdg : "";
    platform::setEnvironmentVariable("XDG_CONFIG_HOME", "/x/conf");
    // The machine-wide path comes first and the user's last, so the user's settings win when both
    // are read.
    EXPECT_EQ(defaultConfigPaths(),
              (std::vector<std::string>{"/etc/arvex/updater.conf", "/x/conf/arvex/updater.conf"}));
    // With XDG_CONFIG_HOME cleared, the user path falls back to HOME/.config.
    platform::setEnvironmentVariable("XDG_CONFIG_HOME", std::nullopt);
    // HOME is set to itself, or to /home/u when it is unset, so getenv in the next check is never
    // null.
    platform::setEnvironmentVariable("HOME",
                                     std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/home/u");
    EXPECT_EQ(defaultConfigPaths().back(), std::string(std::getenv("HOME")) + "/.config/arvex/updater.conf");
    // A variable that was unset before stays cleared from above, which is its old state.
    if (oldXdg != nullptr) platform::setEnvironmentVariable("XDG_CONFIG_HOME", saved);
}

// Windows: the machine's settings in %PROGRAMDATA%, the user's in %APPDATA%, unless XDG_CONFIG_HOME names an
// absolute folder (as MSYS2's shells do).
TEST(EndpointConfigTest, DefaultPathsFollowTheKnownFoldersOnWindows) {
    if (!testsupport::onWindows()) GTEST_SKIP() << "POSIX keeps settings in /etc and the XDG folders";
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        // nullopt for an unset variable, so the restore below hands nullopt back instead of a
        // value.
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> programData = saved("PROGRAMDATA"), appData = saved("APPDATA"),
                                     xdg = saved("XDG_CONFIG_HOME");
    platform::setEnvironmentVariable("PROGRAMDATA", "C:\\ProgramData");
    platform::setEnvironmentVariable("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
    platform::setEnvironmentVariable("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(defaultConfigPaths(),
              (std::vector<std::string>{"C:\\ProgramData/arvex/updater.conf",
                                        "C:\\Users\\u\\AppData\\Roaming/arvex/updater.conf"}));
    platform::setEnvironmentVariable("XDG_CONFIG_HOME", "D:\\conf");
    // An absolute XDG_CONFIG_HOME replaces APPDATA for the user's file.
    EXPECT_EQ(defaultConfigPaths().back(), "D:\\conf/arvex/updater.conf");
    platform::setEnvironmentVariable("XDG_CONFIG_HOME", "conf");
    // A relative one such as conf is ignored, and the user's file is back under APPDATA.
    EXPECT_EQ(defaultConfigPaths().back(), "C:\\Users\\u\\AppData\\Roaming/arvex/updater.conf");
    platform::setEnvironmentVariable("PROGRAMDATA", programData);
    platform::setEnvironmentVariable("APPDATA", appData);
    platform::setEnvironmentVariable("XDG_CONFIG_HOME", xdg);
}

// backup-dir takes an absolute folder as the system writes one.
TEST(EndpointConfigTest, BackupDirTakesTheSystemsAbsoluteFolders) {
    struct Case {
        const char* value;
        bool acceptedOnPosix;
        bool acceptedOnWindows;
    };
    // C:backups is relative to that drive's current folder, so neither system takes it; the drive
    // and UNC forms count only on Windows.
    const Case cases[] = {
        {"/srv/backups", true, true},      {"C:\\Backups", false, true}, {"c:/backups", false, true},
        {"\\\\nas\\backups", false, true}, {"C:backups", false, false},  {"backups", false, false},
    };
    testsupport::TempDir tmp;
    const std::string path = tmp.file("updater.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::ofstream(path, std::ios::binary) << "backup-dir = " << c.value << "\n";
        const EndpointConfigResult read = readEndpointConfig({path});
        const bool accepted = testsupport::onWindows() ? c.acceptedOnWindows : c.acceptedOnPosix;
        // An accepted value must give no error and set backupFolder; a refused one must do
        // neither.
        EXPECT_EQ(read.error.empty(), accepted) << read.error;
        EXPECT_EQ(read.endpoint.backupFolder.has_value(), accepted);
    }
}

}  // namespace
