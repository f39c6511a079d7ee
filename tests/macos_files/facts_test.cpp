#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "macos/files.h"
#include "macos/icons.h"
#include "macos_files/fixture.h"
#include "native/tl_text.h"
#include "native/tl_xdg.h"
#include "support/env_guard.h"
#include "support/wait_for.h"

namespace {

void write_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Kinds, FromTheMimeDatabase) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(macos::kind("png", false), "PNG image");
    EXPECT_EQ(macos::kind("pdf", false), "PDF document");
    EXPECT_EQ(macos::kind("", false), std::nullopt);
    EXPECT_EQ(macos::kind("nosuchextensionhere", false), std::nullopt);
    EXPECT_EQ(macos::kind("", true), "Folder");
    EXPECT_EQ(macos::kind("png", true), "Folder");  // not a package extension
    EXPECT_EQ(macos::kind("app", true), "Application");
    EXPECT_EQ(macos::kind(std::string("a\0b", 3), false), std::nullopt);
    EXPECT_TRUE(macos::is_package_extension("app"));
    EXPECT_TRUE(macos::is_package_extension("photoslibrary"));
    EXPECT_FALSE(macos::is_package_extension("APP"));  // callers lower-case first
    EXPECT_FALSE(macos::is_package_extension("txt"));
}

TEST(FileUri, EscapesLikeGlib) {
    EXPECT_EQ(tl_internal::file_uri("/a b/c#d%e?f"), "file:///a%20b/c%23d%25e%3Ff");
    EXPECT_EQ(tl_internal::file_uri("/x/caf\xe9/!$&'()*+,;=:@~"), "file:///x/caf%E9/!$&'()*+,%3B=:@~");
    EXPECT_EQ(tl_internal::percent_decode("caf%E9%2"), "caf\xe9%2");
}

TEST(LastOpened, FromRecentlyUsedXbel) {
    auto dir = files_test::make_dir();
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", dir->path());
    std::string file = dir->write("docs/caf\xe9 report.txt", "x");
    std::string other = dir->write("docs/other.txt", "x");
    std::string uri = tl_internal::file_uri(file);
    write_file(
        *dir / "recently-used.xbel",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
        "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <bookmark href=\"" +
            uri +
            "\" added=\"2024-01-01T10:00:00Z\" modified=\"2024-01-02T10:00:00Z\""
            " visited=\"2024-01-03T10:00:00.5Z\">\n"
            "    <info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>\n"
            "      <bookmark:application name=\"ed\" exec=\"ed %u\" modified=\"2024-01-05T00:00:00Z\" count=\"2\"/>\n"
            "    </bookmark:applications></metadata></info>\n"
            "  </bookmark>\n"
            "  <bookmark href=\"file:///elsewhere.txt\" added=\"2024-01-01T10:00:00Z\" "
            "visited=\"2024-02-01T00:00:00Z\"/>\n"
            "</xbel>\n");
    EXPECT_EQ(macos::last_opened(file), 1704412800);  // 2024-01-05T00:00:00Z, the latest use
    EXPECT_EQ(macos::last_opened(other), 0);
    EXPECT_EQ(macos::last_opened("relative.txt"), 0);
    // A rewritten list is read again.
    write_file(*dir / "recently-used.xbel", "<xbel version=\"1.0\"></xbel>\n");
    EXPECT_EQ(macos::last_opened(file), 0);
}

TEST(Sha256, KnownDigestsAndStop) {
    auto dir = files_test::make_dir();
    auto empty = macos::sha256_file(dir->write("empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)[0], 0xe3);
    EXPECT_EQ((*empty)[31], 0x55);
    auto abc = macos::sha256_file(dir->write("abc", "abc"));
    ASSERT_TRUE(abc);
    EXPECT_EQ((*abc)[0], 0xba);
    EXPECT_EQ((*abc)[31], 0xad);
    std::atomic<std::uint8_t> stop{1};
    EXPECT_FALSE(macos::sha256_file(*dir / "abc", &stop));
    EXPECT_FALSE(macos::sha256_file(*dir / "missing"));
}

TEST(Space, AvailableAndPrivate) {
    auto dir = files_test::make_dir();
    EXPECT_GT(macos::available_bytes(dir->path()), 0u);
    EXPECT_EQ(macos::available_bytes(*dir / "missing"), 0u);
    std::string f = dir->write("f", std::string(10000, 'x'));
    EXPECT_GE(macos::private_size(f), 10000);
    EXPECT_EQ(macos::private_size(*dir / "missing"), -1);
}

TEST(PrefersBritish, FromTheLocaleVariables) {
    testing_support::EnvGuard env;
    env.set("LC_ALL", "");
    env.set("LC_MESSAGES", "");
    {
        testing_support::EnvGuard british;
        british.set("LANGUAGE", "en_GB:en");
        EXPECT_TRUE(macos::prefers_british());
    }
    env.set("LANGUAGE", "");
    env.set("LANG", "en_US.UTF-8");
    EXPECT_FALSE(macos::prefers_british());
}

class AppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = files_test::make_dir();
        env_.set("XDG_DATA_HOME", *dir_ / "data");
        // /usr/share stays in the list: the MIME database lives there.
        env_.set("XDG_DATA_DIRS", *dir_ / "system:/usr/share");
        env_.set("XDG_CONFIG_HOME", *dir_ / "config");
        env_.set("XDG_CONFIG_DIRS", *dir_ / "etc");
        env_.set("XDG_CURRENT_DESKTOP", "");
        auto app = [&](const std::string& where, const std::string& name, const std::string& extra) {
            write_file(where, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %f\n" + extra);
        };
        app(*dir_ / "system/applications/zed.desktop", "Zed", "MimeType=text/plain;\n");
        app(*dir_ / "system/applications/alpha.desktop", "Alpha", "MimeType=text/plain;text/x-csrc;\n");
        app(*dir_ / "system/applications/vendor/alpha2.desktop", "Alpha", "MimeType=text/plain;\n");
        app(*dir_ / "system/applications/gone.desktop", "Gone", "MimeType=text/plain;\nHidden=true\n");
        app(*dir_ / "data/applications/mine.desktop", "Mine", "MimeType=image/png;\n");
        write_file(*dir_ / "config/mimeapps.list", "[Default Applications]\ntext/plain=missing.desktop;zed.desktop;\n");
        file_ = dir_->write("notes.txt", "hello\n");
    }
    std::unique_ptr<testing_support::TempDir> dir_;
    testing_support::EnvGuard env_;
    std::string file_;
};

TEST_F(AppsTest, DefaultFirstThenByNameOncePerName) {
    EXPECT_EQ(macos::default_app(file_), *dir_ / "system/applications/zed.desktop");
    // Applications installed on this machine may be listed too: check the default's
    // place and that each of ours appears once per name.
    std::vector<std::string> apps = macos::apps_for(file_);
    ASSERT_FALSE(apps.empty());
    EXPECT_EQ(apps[0], *dir_ / "system/applications/zed.desktop");
    auto count = [&](const std::string& p) { return std::count(apps.begin(), apps.end(), p); };
    EXPECT_EQ(count(*dir_ / "system/applications/alpha.desktop"), 1);
    EXPECT_EQ(count(*dir_ / "system/applications/vendor/alpha2.desktop"), 0);  // same name as alpha
    EXPECT_EQ(count(*dir_ / "system/applications/gone.desktop"), 0);           // Hidden=true
    EXPECT_EQ(count(*dir_ / "system/applications/zed.desktop"), 1);
    EXPECT_EQ(macos::app_path("mine"), *dir_ / "data/applications/mine.desktop");
    EXPECT_EQ(macos::app_path("vendor-alpha2.desktop"), *dir_ / "system/applications/vendor/alpha2.desktop");
    EXPECT_EQ(macos::app_path("gone"), std::nullopt);
    EXPECT_EQ(macos::app_path("../../system/applications/zed.desktop"), std::nullopt);  // ids never name paths
    EXPECT_TRUE(macos::apps_for(*dir_ / "missing-kind.nosuchext").empty());
}

TEST(ExecLine, SplitsWithoutAShell) {
    tl_internal::DesktopEntry e;
    e.name = "Ed";
    e.path = "/apps/ed.desktop";
    struct Case {
        const char* exec;
        std::vector<std::string> argv;
    } cases[] = {
        {"ed %f", {"ed", "/a b/c;d"}},
        {"ed --name=%c %u", {"ed", "--name=Ed", "file:///a%20b/c%3Bd"}},
        {"\"/opt/my app/run\" --x \"q \\\"w\\\" $(rm)\" %F", {"/opt/my app/run", "--x", "q \"w\" $(rm)", "/a b/c;d"}},
        {"ed", {"ed", "/a b/c;d"}},  // no field code: the file goes last
        {"ed %i %k 100%%", {"ed", "/apps/ed.desktop", "100%", "/a b/c;d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        std::vector<std::string> argv;
        ASSERT_TRUE(tl_internal::exec_argv(c.exec, "/a b/c;d", e, argv));
        EXPECT_EQ(argv, c.argv);
    }
    std::vector<std::string> argv;
    EXPECT_FALSE(tl_internal::exec_argv("\"unterminated %f", "/x", e, argv));
    EXPECT_FALSE(tl_internal::exec_argv("", "/x", e, argv));
    // Lines whose program would come from the file, or with field codes the
    // quoting would hide, are refused rather than guessed at.
    EXPECT_FALSE(tl_internal::exec_argv("%f --x", "/x", e, argv));
    EXPECT_FALSE(tl_internal::exec_argv("ed \"%f\"", "/x", e, argv));
    EXPECT_FALSE(tl_internal::exec_argv("ed %q", "/x", e, argv));
}

// Opening a file with a Terminal=true entry starts it inside the terminal,
// in the entry's Path folder; a plain entry starts directly there.
TEST_F(AppsTest, OpenWithRunsTerminalEntriesInATerminalInTheirFolder) {
    const std::string bin = *dir_ / "bin";
    const std::string work = *dir_ / "work";
    std::filesystem::create_directories(work);
    // Each program writes its folder and arguments next to the fixture.
    auto script = [&](const std::string& name) {
        write_file(bin + "/" + name, "#!/bin/sh\nprintf '%s|%s\\n' \"$PWD\" \"$*\" > \"" + *dir_ / name + ".out\"\n");
        std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    };
    script("x-terminal-emulator");
    script("viewer");
    env_.set("PATH", bin + ":/usr/bin:/bin");
    struct Case {
        std::string entry, wrote, line;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Pager\nExec=viewer --page %f\nTerminal=true\nPath=" + work + "\n",
         "x-terminal-emulator", work + "|-e viewer --page " + file_},
        {"[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nPath=" + work + "\n", "viewer",
         work + "|" + file_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrote);
        const std::string app = *dir_ / "data/applications/pager.desktop";
        write_file(app, c.entry);
        const std::string out = *dir_ / (c.wrote + ".out");
        std::filesystem::remove(out);
        ASSERT_TRUE(macos::open_with(file_, app));
        ASSERT_TRUE(testing_support::wait_for([&] { return std::filesystem::exists(out); }));
        std::string line;
        ASSERT_TRUE(testing_support::wait_for([&] {
            std::ifstream in(out);
            return std::getline(in, line) && !line.empty();
        }));
        EXPECT_EQ(line, c.line);
    }
}

}  // namespace
