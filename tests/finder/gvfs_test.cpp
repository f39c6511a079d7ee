// Servers through GVfs: the prompts of "gio mount" answered through the asker
// (a stand-in gio on PATH that asks like the real one and keeps what it was
// told), the mount folders of the FUSE root and their sidebar names, and
// unmounting with "gio mount -u".
#include "finder/places/gvfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder::gvfs {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GioPrompts, ReadsTheOneItWaitsAt) {
    const struct {
        const char* output;
        std::optional<PromptKind> kind;
        const char* fallback;
    } cases[] = {
        {"Authentication Required\nEnter user and password for share \xE2\x80\x9Cx\xE2\x80\x9D:\nUser [ana]: ",
         PromptKind::User, "ana"},
        {"Domain [WORK GROUP]: ", PromptKind::Domain, "WORK GROUP"},
        {"User: ", PromptKind::User, ""},
        {"Password: ", PromptKind::Password, ""},
        {"[1] Log in anyway\n[2] Cancel\nChoice: ", PromptKind::Other, ""},
        {"User [ana]:", std::nullopt, ""},  // not all of it yet
        {"Password: \n", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto got = prompt_in(c.output);
        ASSERT_EQ(got.has_value(), c.kind.has_value());
        if (got) {
            EXPECT_EQ(got->kind, *c.kind);
            EXPECT_EQ(got->fallback, c.fallback);
        }
    }
}

TEST(GvfsMounts, FolderNamesBecomeSidebarNames) {
    const struct {
        const char* entry;
        std::optional<std::string> name;
    } cases[] = {
        {"smb-share:server=nas,share=photos", "photos on nas"},
        {"smb-share:domain=WG,server=nas.local,share=my%20files,user=ana", "my files on nas.local"},
        {"sftp:host=box.example,user=me", "box.example"},
        {"dav:host=cloud,ssl=true,prefix=%2Fremote", "cloud"},
        {"afp-volume:host=mac,volume=Home", "mac"},
        {"mtp:host=Phone_1234", "Phone_1234"},
        {"archive:file=x", "archive:file=x"},
        {"plain-folder", std::nullopt},
        {":odd", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mount_name(c.entry), c.name) << c.entry;

    TempDir dir;
    const std::string root = dir.mkdir("gvfs");
    dir.mkdir("gvfs/sftp:host=b");
    dir.mkdir("gvfs/smb-share:server=a,share=s");
    dir.mkdir("gvfs/not-a-mount");
    EXPECT_EQ(mount_entries(root), (std::vector<std::string>{"sftp:host=b", "smb-share:server=a,share=s"}));
    EXPECT_TRUE(mount_entries(dir / "missing").empty());
    EXPECT_TRUE(is_mount_folder(root + "/sftp:host=b", root));
    EXPECT_FALSE(is_mount_folder(root + "/sftp:host=b/inner", root)) << "only the mount itself";
    EXPECT_FALSE(is_mount_folder(root + "/not-a-mount", root));
    EXPECT_FALSE(is_mount_folder("/media/sftp:host=b", root));
}

// A gio that asks for a user, domain and password like the real one, up to
// three times, and keeps its arguments and the answers it read.
class GioPassword : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string tool = dir_.write("bin/gio",
                                            "#!/bin/sh\n"
                                            "printf '%s\\n' \"$*\" >> '" +
                                                args_ +
                                                "'\n"
                                                "[ \"$1\" = mount ] || exit 0\n"
                                                "[ \"$2\" = -u ] && exit 0\n"
                                                "n=0\n"
                                                "while :; do\n"
                                                "  n=$((n+1))\n"
                                                "  printf 'Authentication Required\\nEnter user and password for "
                                                "share \\342\\200\\234photos\\342\\200\\235 on "
                                                "\\342\\200\\234nas\\342\\200\\235:\\n'\n"
                                                "  printf 'User [ana]: '; read user || exit 3\n"
                                                "  printf 'Domain [WORKGROUP]: '; read domain || exit 3\n"
                                                "  printf 'Password: '; read pw || exit 3\n"
                                                "  printf '%s|%s|%s\\n' \"$user\" \"$domain\" \"$pw\" >> '" +
                                                answers_ +
                                                "'\n"
                                                "  [ \"$pw\" = secret ] && exit 0\n"
                                                "  [ $n -ge 3 ] && { echo 'gio: smb://nas/photos: Permission "
                                                "denied' >&2; exit 2; }\n"
                                                "done\n");
        ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
        env_.set("PATH", (dir_ / "bin") + ":" + std::getenv("PATH"));
    }
    void TearDown() override { set_asker({}); }

    // Runs the mount to its end: the exit code and the error text.
    std::pair<int, std::string> mount() {
        std::optional<std::pair<int, std::string>> result;
        run_mount("smb://nas/photos", [&](int code, std::string, std::string err) { result.emplace(code, err); });
        EXPECT_TRUE(wait_for([&] { return result.has_value(); }));
        return result.value_or(std::make_pair(-100, std::string()));
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string args_ = dir_ / "args.log";
    std::string answers_ = dir_ / "answers.log";
};

TEST_F(GioPassword, AnswersGoToGioOnItsInputAndARefusalAsksAgain) {
    std::vector<Question> asked;
    set_asker([&](const Question& q, Answer answer) {
        asked.push_back(q);
        if (asked.size() == 1)
            answer(Credentials{"", "", "wrong"});  // the offered name, the default domain
        else
            answer(Credentials{"bo", "HOME", "secret"});
    });
    EXPECT_EQ(mount().first, 0);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].url, "smb://nas/photos");
    EXPECT_EQ(asked[0].user, "ana");
    EXPECT_EQ(asked[0].message,
              "Authentication Required\nEnter user and password for share \u201cphotos\u201d on \u201cnas\u201d:");
    EXPECT_FALSE(asked[0].again);
    EXPECT_TRUE(asked[1].again);
    EXPECT_EQ(read(answers_), "ana||wrong\nbo|HOME|secret\n");
    EXPECT_EQ(read(args_), "mount smb://nas/photos\n") << "no password on the command line";
}

TEST_F(GioPassword, CancellingOrNoAskerEndsTheMount) {
    int asked = 0;
    set_asker([&](const Question&, Answer answer) {
        ++asked;
        answer(std::nullopt);
    });
    auto [code, err] = mount();
    EXPECT_NE(code, 0);
    EXPECT_EQ(err, "Connecting was cancelled.");
    EXPECT_EQ(asked, 1);
    set_asker({});
    EXPECT_NE(mount().first, 0);
    EXPECT_EQ(read(answers_), "") << "gio was told nothing";
}

TEST_F(GioPassword, ASidebarServerIsUnmountedThroughGio) {
    env_.set("XDG_RUNTIME_DIR", dir_.runtime_dir("runtime"));
    const std::string server = dir_.mkdir("runtime/gvfs/smb-share:server=nas,share=photos");
    ASSERT_EQ(fuse_root(), dir_ / "runtime/gvfs");
    env_.set("TOLVANE_SETTINGS", dir_ / "data");
    settings::install(settings::Settings{});
    Finder tab(server, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    EXPECT_NE(std::find(tab.volumes.begin(), tab.volumes.end(), server), tab.volumes.end())
        << "the tab's volume poll sees the server";
    tab.eject(server);
    ASSERT_TRUE(wait_for([&] { return read(args_) == "mount -u " + server + "\n"; }));
    EXPECT_NE(tab.folder, server) << "the tab leaves the server it showed";
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab.notice);
    settings::wait_for_saves();
}

}  // namespace
}  // namespace finder::gvfs
