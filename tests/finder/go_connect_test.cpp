// Go to Folder and Connect to Server: typed paths, completions, row labels,
// server URLs without passwords, the tab going to a typed place, and
// connecting through a recording mounter.
#include "finder/go_connect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/executor.h"

namespace finder::sheets {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::wait_for;

TEST(GoToFolder, ExpandReadsHomeTildeAndRelativeText) {
    testing_support::EnvGuard env;
    env.set("HOME", "/h");
    const struct {
        const char* typed;
        const char* path;
    } cases[] = {
        {"  ~/Documents  ", "/h/Documents"},
        {"/tmp", "/tmp"},
        {"Downloads", "/h/Downloads"},
        {"~", "/h/"},
        {"~Documents", "/h/Documents"},
        {"~//Documents", "/h/Documents"},
        {"", "/h/"},
        {"~root/x", "/h/root/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(expand(c.typed), c.path);
    }
    env.unset("HOME");
    EXPECT_EQ(expand("x"), "/x");
    EXPECT_EQ(home(), "/");
}

TEST(GoToFolder, CompletionsAreVisibleSubfoldersInByteOrder) {
    TempDir t;
    testing_support::EnvGuard env;
    const std::string h = t.mkdir("home");
    env.set("HOME", h);
    for (const char* d : {"Documents", "Downloads", "docs", ".docker", "Music", "Apps.app", "Apps.app/Contents"})
        t.mkdir(std::string("home/") + d);
    t.write("home/Dockerfile", "x");
    fs::create_directory_symlink(h + "/Documents", h + "/Dolink");
    const struct {
        const char* typed;
        std::vector<std::string> names;  // below the home folder
    } cases[] = {
        {"~/Do", {"Documents", "Downloads", "docs"}},
        {"~/do", {"Documents", "Downloads", "docs"}},
        {"~/", {"Apps.app", "Documents", "Downloads", "Music", "docs"}},
        {"~/Apps.app/", {"Apps.app/Contents"}},
        {"~/Mu", {"Music"}},
        {"~/Nothing", {}},
        {"~/Dockerfile/", {}},
        {"~/missing/", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<std::string> want;
        for (const auto& n : c.names)
            want.push_back(h + "/" + n);
        EXPECT_EQ(completions(c.typed), want);
    }
    // "/" lists the root's folders; root as a name to complete has no parent.
    const auto top = completions("/");
    EXPECT_FALSE(top.empty());
    EXPECT_TRUE(std::is_sorted(top.begin(), top.end()));
    for (const auto& p : top)
        EXPECT_EQ(p.rfind('/'), 0u) << p;
    EXPECT_TRUE(completions("/ ").empty());
}

TEST(GoToFolder, CompletionsStopAtEight) {
    TempDir t;
    for (int i = 20; i > 0; --i)
        t.mkdir("many/f" + std::to_string(100 + i));
    const auto got = completions(t / "many/f");
    ASSERT_EQ(got.size(), kMaxCompletions);
    EXPECT_EQ(got.front(), t / "many/f101");
    EXPECT_EQ(got.back(), t / "many/f108");
}

TEST(GoToFolder, CompleterHandsBackOnlyTheNewestText) {
    TempDir t;
    testing_support::EnvGuard env;
    env.set("HOME", t.mkdir("home"));
    t.mkdir("home/Music");
    t.mkdir("home/Documents");
    std::vector<std::pair<std::string, std::vector<std::string>>> got;
    Completer completer([&](const std::string& text, std::vector<std::string> folders) {
        EXPECT_TRUE(ui::on_main_thread());
        got.emplace_back(text, std::move(folders));
    });
    for (const char* text : {"~/D", "~/Do", "~/M", "~/Mu"})
        completer.request(text);
    ASSERT_TRUE(wait_for([&] { return !got.empty() && got.back().first == "~/Mu"; }));
    for (const auto& [text, folders] : got)
        EXPECT_EQ(text, "~/Mu") << "an older text's folders arrived after a newer request";
    EXPECT_EQ(got.back().second, std::vector<std::string>{t / "home/Music"});
}

TEST(GoToFolder, RowLabelsStripTheHomeFolderByComponents) {
    const struct {
        const char* path;
        const char* home;
        const char* label;
    } cases[] = {
        {"/Users/a", "/Users/a", "~"},
        {"/Users/a/", "/Users/a", "~"},
        {"/Users/a/Documents", "/Users/a", "~/Documents"},
        {"/Users/ab", "/Users/a", "/Users/ab"},
        {"/opt/x", "/Users/a", "/opt/x"},
        {"/Users/a/Documents", "/", "~/Users/a/Documents"},
        {"/Users/a/b\xff", "/Users/a", "~/b\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folder_label(c.path, c.home), c.label);
    }
}

TEST(ConnectToServer, AddressesBecomeUrlsAndPasswordsAreDropped) {
    const struct {
        const char* typed;
        std::optional<std::string> url;
    } urls[] = {
        {"nas", std::nullopt},
        {"  ab  ", std::nullopt},
        {"nas1", "smb://nas1"},
        {" nas.local ", "smb://nas.local"},
        {"afp://mac.local/x", "afp://mac.local/x"},
        {"smb://", "smb://"},
    };
    for (const auto& c : urls) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(server_url(c.typed), c.url);
    }
    const struct {
        const char* url;
        const char* stored;
    } secrets[] = {
        {"smb://ann:secret@nas/share", "smb://ann@nas/share"},
        {"sftp://ann@host/home", "sftp://ann@host/home"},
        {"smb://a:b:c@h", "smb://a@h"},
        {"dav://u:p@w@h/x", "dav://u@h/x"},
        {"smb://nas/a:b@c", "smb://nas/a:b@c"},
        {"ftp://host?u:p@x", "ftp://host?u:p@x"},
        {"plain", "plain"},
    };
    for (const auto& c : secrets) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(without_password(c.url), c.stored);
    }
    for (const char* url : {"smb://x", "SFTP://x", "davs://x", "nfs://x"})
        EXPECT_TRUE(mountable(url)) << url;
    for (const char* url : {"http://x", "file:///etc", "javascript:x", "smb:x"})
        EXPECT_FALSE(mountable(url)) << url;
}

TEST(ConnectToServer, RecentServersMoveToTheFrontAndKeepTen) {
    std::vector<std::string> list;
    for (int i = 0; i < 11; ++i)
        list = with_recent(list, "smb://s" + std::to_string(i));
    ASSERT_EQ(list.size(), kMaxRecentServers);
    EXPECT_EQ(list.front(), "smb://s10");
    EXPECT_EQ(list.back(), "smb://s1");
    list = with_recent(list, "smb://s5");
    EXPECT_EQ(list.size(), kMaxRecentServers);
    EXPECT_EQ(list.front(), "smb://s5");
    EXPECT_EQ(std::count(list.begin(), list.end(), "smb://s5"), 1);
}

TEST(ConnectToServer, LocalPathOfGioInfo) {
    EXPECT_EQ(local_path_in("display name: share on nas\n  local path: /run/user/1/gvfs/smb-share:server=nas,share=x\n"
                            "uri: smb://nas/x/\n"),
              std::optional<std::string>("/run/user/1/gvfs/smb-share:server=nas,share=x"));
    EXPECT_EQ(local_path_in("uri: smb://nas/x/\n"), std::nullopt);
}

// ---- the tab ----

class Recording : public Mounter {
public:
    struct Answer {
        bool ok;
        std::string out, err;
    };
    std::vector<std::vector<std::string>> commands;
    std::vector<Answer> answers;  // given in order; missing ones succeed silently
    void run(const std::vector<std::string>& argv, Done done) override {
        commands.push_back(argv);
        Answer a = commands.size() <= answers.size() ? answers[commands.size() - 1] : Answer{true, {}, {}};
        done(a.ok, a.out, a.err);
    }
};

class GoConnectTab : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", t_ / "data");
        home_ = t_.mkdir("home");
        env_.set("HOME", home_);
        t_.mkdir("home/Documents");
        t_.write("home/Documents/report.pdf", "r");
        settings::install(settings::Settings{});
        mounter_ = std::make_shared<Recording>();
        set_mounter(mounter_);
        tab_ = std::make_unique<Finder>(home_, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    }
    void TearDown() override {
        tab_.reset();
        set_mounter(nullptr);
        settings::wait_for_saves();
    }
    std::string canon(const std::string& p) { return fs::weakly_canonical(p).string(); }

    testing_support::EnvGuard env_;
    TempDir t_;
    std::string home_;
    std::shared_ptr<Recording> mounter_;
    std::unique_ptr<Finder> tab_;
};

TEST_F(GoConnectTab, GoToTypedPlaces) {
    const struct {
        const char* typed;
        std::string folder;
        std::optional<std::string> selected;
        std::optional<std::string> notice;
    } cases[] = {
        {"~/Documents", home_ + "/Documents", std::nullopt, std::nullopt},
        {"~/Docu", home_ + "/Documents", std::nullopt, std::nullopt},
        {"~/Documents/report.pdf", home_ + "/Documents", home_ + "/Documents/report.pdf", std::nullopt},
        {" ~/nowhere ", home_, std::nullopt, "The folder \u201c~/nowhere\u201d can't be found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        tab_->navigate(home_);
        ASSERT_TRUE(wait_for([&] { return tab_->listed && canon(*tab_->listed) == canon(home_); }));
        tab_->notice.reset();
        tab_->sheet = sheets::Sheet::GoToFolder;
        tab_->go_to_typed(c.typed);
        EXPECT_FALSE(tab_->sheet.has_value());
        if (c.notice) {
            EXPECT_TRUE(wait_for([&] { return tab_->notice.has_value(); }));
            EXPECT_EQ(tab_->notice, c.notice);
            EXPECT_EQ(canon(tab_->folder), canon(home_));
            continue;
        }
        EXPECT_TRUE(wait_for([&] { return tab_->listed && canon(*tab_->listed) == canon(c.folder); }));
        if (c.selected) {
            EXPECT_TRUE(wait_for([&] { return tab_->selection.size() == 1; }));
            EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{canon(*c.selected)});
        }
    }
    // Blank text leaves the sheet open and the tab where it is.
    tab_->sheet = sheets::Sheet::GoToFolder;
    tab_->go_to_typed("   ");
    EXPECT_EQ(tab_->sheet, sheets::Sheet::GoToFolder);
}

TEST_F(GoConnectTab, ConnectMountsWithoutThePasswordAndRemembersTheServer) {
    mounter_->answers = {{true, {}, {}}, {true, "local path: " + home_ + "/Documents\n", {}}};
    tab_->sheet = sheets::Sheet::Connect;
    tab_->connect_server(" smb://ann:secret@nas/share ");
    EXPECT_FALSE(tab_->sheet.has_value());
    ASSERT_EQ(mounter_->commands.size(), 2u);
    EXPECT_EQ(mounter_->commands[0], (std::vector<std::string>{"gio", "mount", "smb://ann@nas/share"}));
    EXPECT_EQ(mounter_->commands[1], (std::vector<std::string>{"gio", "info", "smb://ann@nas/share"}));
    EXPECT_EQ(settings::current().recent_servers, std::vector<std::string>{"smb://ann@nas/share"});
    // Once mounted, the share's local folder is shown.
    EXPECT_TRUE(wait_for([&] { return tab_->listed && canon(*tab_->listed) == canon(home_ + "/Documents"); }));
    // Nothing with the password reached the settings file.
    settings::wait_for_saves();
    for (const auto& entry : fs::recursive_directory_iterator(t_ / "data")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("secret"), std::string::npos) << entry.path();
    }
}

TEST_F(GoConnectTab, ConnectRefusesShortAddressesAndReportsFailures) {
    tab_->sheet = sheets::Sheet::Connect;
    tab_->connect_server("nas");
    EXPECT_EQ(tab_->sheet, sheets::Sheet::Connect);
    EXPECT_TRUE(mounter_->commands.empty());
    EXPECT_TRUE(settings::current().recent_servers.empty());

    // A failed mount: its last error line is the notice, no folder is shown.
    mounter_->answers = {{false, {}, "gio: smb://nas1/: Failed to mount Windows share: Connection refused\n"}};
    tab_->connect_server("nas1");
    EXPECT_EQ(mounter_->commands.size(), 1u);
    EXPECT_EQ(tab_->notice,
              std::optional<std::string>("gio: smb://nas1/: Failed to mount Windows share: Connection refused"));
    EXPECT_EQ(settings::current().recent_servers, std::vector<std::string>{"smb://nas1"});

    // Schemes GVfs does not mount are not handed to it.
    tab_->connect_server("http://example.invalid/");
    EXPECT_EQ(mounter_->commands.size(), 1u);
    ASSERT_TRUE(tab_->notice.has_value());
    EXPECT_NE(tab_->notice->find("can be mounted"), std::string::npos);
}

}  // namespace
}  // namespace finder::sheets
