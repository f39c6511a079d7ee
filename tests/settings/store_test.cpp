// Where settings.json lies, the start-up load and the save of one snapshot.
#include "settings/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "kestrin/fs.h"
#include "settings/json.h"
#include "support/env_guard.h"
#include "support/file_facts.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace settings {
namespace {

using testing_support::exists;
using testing_support::LogCapture;
using testing_support::mode_of;
using testing_support::TempDir;
using namespace std::string_literals;

std::string contents(const std::string& path) {
    auto bytes = kestrin::fs::read_file(path);
    return bytes.ok() ? *bytes : std::string("<unreadable>");
}

TEST(SettingsFile, FollowsTheEnvironment) {
    const struct {
        const char* name;
        std::optional<std::string> tolvane, xdg, home;
        std::string file, dir;
    } cases[] = {
        {"TOLVANE_SETTINGS", "/tmp/x", "/xdg", "/home/u", "/tmp/x/settings.json", "/tmp/x"},
        {"TOLVANE_SETTINGS with a trailing slash", "/tmp/x/", std::nullopt, "/home/u", "/tmp/x/settings.json",
         "/tmp/x"},
        {"TOLVANE_SETTINGS empty", "", "/xdg", "/home/u", "settings.json", ""},
        {"XDG_DATA_HOME", std::nullopt, "/xdg", "/home/u", "/xdg/tolvane/settings.json", "/xdg/tolvane"},
        {"relative XDG_DATA_HOME is ignored", std::nullopt, "rel", "/home/u",
         "/home/u/.local/share/tolvane/settings.json", "/home/u/.local/share/tolvane"},
        {"HOME", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/tolvane/settings.json",
         "/home/u/.local/share/tolvane"},
        // The Linux location stands in for the other platform's default here.
        {"HOME unset", std::nullopt, std::nullopt, std::nullopt, "/.local/share/tolvane/settings.json",
         "/.local/share/tolvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::EnvGuard env;
        for (auto [name, value] :
             {std::pair{"TOLVANE_SETTINGS", c.tolvane}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}}) {
            if (value) {
                env.set(name, *value);
            } else {
                env.unset(name);
            }
        }
        EXPECT_EQ(file(), c.file);
        EXPECT_EQ(data_dir(), c.dir);
    }
}

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        path_ = file();
    }

    TempDir dir_;
    testing_support::EnvGuard env_;
    std::string path_;
};

TEST_F(SettingsStore, MissingFileGivesDefaultsAndWritesNothing) {
    LogCapture log;
    EXPECT_TRUE(load() == Settings{});
    EXPECT_FALSE(exists(data_dir()));
    EXPECT_TRUE(log.taken().empty());
}

TEST_F(SettingsStore, LoadsWhatWasSaved) {
    Settings s;
    s.dual_pane = true;
    s.folder_views["/home/u"].view = ViewKind::Icons;
    ASSERT_TRUE(save(path_, s).ok());
    EXPECT_TRUE(load() == s);
}

TEST_F(SettingsStore, FirstSaveCreatesPrivateFolderAndFile) {
    env_.set("TOLVANE_SETTINGS", dir_ / "a/b/data");
    std::string path = file();
    ::umask(022);
    ASSERT_TRUE(save(path, Settings{}).ok());
    EXPECT_EQ(mode_of(dir_ / "a"), 0700u);
    EXPECT_EQ(mode_of(dir_ / "a/b/data"), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_FALSE(exists(path + ".tmp"));
    EXPECT_EQ(contents(path), *to_json(Settings{}));
}

TEST_F(SettingsStore, UnusableFileIsKeptAsBadBeforeTheFirstSave) {
    const struct {
        const char* name;
        std::string bytes;
        Settings kept;  // what the load keeps of it
    } cases[] = {
        {"not JSON", "{\"onboarded\": tru", Settings{}},
        {"unknown enumeration name", R"({"quick_open_screen": "Elsewhere"})", Settings{}},
        {"byte-order mark", "\xEF\xBB\xBF{}", Settings{}},
        {"NUL then garbage", "{\"onboarded\": true}\0\xFF\xFEjunk"s,
         [] {
             Settings s;
             s.onboarded = true;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write("data/settings.json", c.bytes);
        const bool had_bad = exists(bad_file(path_));
        const std::string bad_before = had_bad ? contents(bad_file(path_)) : "";
        LogCapture log;
        EXPECT_TRUE(load() == c.kept);
        ASSERT_EQ(log.taken().size(), 1u);
        EXPECT_EQ(log.taken()[0].rfind("settings.json couldn't be read whole (", 0), 0u);
        EXPECT_EQ(contents(path_), c.bytes);          // left alone by the load
        EXPECT_EQ(exists(bad_file(path_)), had_bad);  // the load writes nothing
        if (had_bad) {
            EXPECT_EQ(contents(bad_file(path_)), bad_before);
        }

        Settings changed;
        changed.onboarded = true;
        ASSERT_TRUE(save(path_, changed).ok());
        EXPECT_EQ(contents(bad_file(path_)), c.bytes);
        EXPECT_EQ(mode_of(bad_file(path_)), 0600u);
        EXPECT_TRUE(load() == changed);

        // Only the first save after the failed load keeps a copy; a later bad file replaces it.
        ASSERT_TRUE(save(path_, Settings{}).ok());
        EXPECT_EQ(contents(bad_file(path_)), c.bytes);
    }
}

// A damaged file keeps the settings that can be read, and the load says in a
// few words what went back to its default; a file read whole says nothing.
TEST_F(SettingsStore, DamagedFileKeepsTheRestAndSaysWhatWasReset) {
    const struct {
        const char* name;
        std::string bytes;
        bool onboarded;  // kept from the file
        std::string note;
    } cases[] = {
        {"one wrong type", R"({"onboarded": true, "show_path_bar": "yes"})", true,
         "This couldn't be read and was dropped: show_path_bar."},
        {"three wrong types", R"({"onboarded": true, "show_path_bar": "yes", "window_gap": "", "dual_pane": 0})", true,
         "These couldn't be read and were dropped: show_path_bar, window_gap and dual_pane."},
        {"cut short", R"({"onboarded": true, "dual_pane": true, "snip)", true,
         "The file breaks off after \u201cdual_pane\u201d: the settings after it are back to their defaults."},
        {"cut short after a wrong type", R"({"show_sidebar": 1, "onboarded": true, "snip)", true,
         "The file breaks off after \u201conboarded\u201d: the settings after it are back to their defaults. This "
         "couldn't be read and was dropped: show_sidebar."},
        {"nothing whole", R"({"onboarded": tr)", false, "Every setting is back to its default."},
        {"not an object", "onboarded", false, "Every setting is back to its default."},
        {"a repeated key resets nothing", R"({"onboarded": true, "onboarded": false})", true, ""},
        {"read whole", R"({"onboarded": true})", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write("data/settings.json", c.bytes);
        LogCapture log;
        std::string note;
        EXPECT_EQ(load(&note).onboarded, c.onboarded);
        EXPECT_EQ(note, c.note);
    }
}

// The save right after a load that reset something says what became of the
// old file: kept as settings.json.bad, or, when the save fails, whether it
// was kept or left as it was, and that changes can't be saved. Folders in
// the way make the save fail, for root too; a read-only data folder does
// too, unless the test runs as root, which writes there all the same.
TEST_F(SettingsStore, SaveAfterAResetSaysWhatBecameOfTheOldFile) {
    const std::string damaged = R"({"onboarded": true, "show_path_bar": "yes"})";
    const std::string left = "; the old file stays.";
    const struct {
        const char* name;
        const char* in_the_way;  // a folder, with a file in it, in the data folder
        bool read_only;          // the data folder
        std::string said;
        bool kept, written;
    } cases[] = {
        {"saved", nullptr, false, "The old file is kept as settings.json.bad.", true, true},
        {"the old file can't be kept", "settings.json.bad", false, "Changes can't be saved (is a directory)" + left,
         false, false},
        {"a read-only data folder", nullptr, true, "Changes can't be saved (permission denied)" + left, false, false},
        {"the new file can't be written", "settings.json.tmp", false,
         "The old file is kept as settings.json.bad, but changes can't be saved (is a directory).", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_ / "data");
        dir_.write("data/settings.json", damaged);
        if (c.in_the_way)
            dir_.write("data/"s + c.in_the_way + "/inside", "x");
        struct Writable {
            std::string folder;
            ~Writable() { ::chmod(folder.c_str(), 0700); }
        } writable{dir_ / "data"};
        if (c.read_only) {
            ASSERT_EQ(::chmod(writable.folder.c_str(), 0500), 0);
            if (::access(writable.folder.c_str(), W_OK) == 0) {
                std::printf("skipped \"%s\": the folder stays writable for this user\n", c.name);
                continue;
            }
        }
        LogCapture log;
        std::string reset;
        const Settings kept = load(&reset);
        ASSERT_FALSE(reset.empty());
        EXPECT_EQ(save_after_reset(kept), c.said);
        if (!c.written) {
            ASSERT_FALSE(log.taken().empty());
            EXPECT_EQ(log.taken().back().rfind("couldn't save the settings: ", 0), 0u) << log.taken().back();
        }
        EXPECT_EQ(contents(bad_file(path_)), c.kept ? damaged : "<unreadable>");
        EXPECT_EQ(contents(path_), c.written ? *to_json(kept) : damaged);
    }
}

TEST_F(SettingsStore, FolderInPlaceOfTheFileIsMovedAside) {
    dir_.mkdir("data/settings.json/inside");
    LogCapture log;
    EXPECT_TRUE(load() == Settings{});
    EXPECT_EQ(log.taken().size(), 1u);
    ASSERT_TRUE(save(path_, Settings{}).ok());
    EXPECT_TRUE(exists(bad_file(path_) + "/inside"));
    EXPECT_EQ(contents(path_), *to_json(Settings{}));
}

TEST_F(SettingsStore, PathThatIsNotUtf8KeepsTheOldFile) {
    ASSERT_TRUE(save(path_, Settings{}).ok());
    Settings s;
    s.recent_folders = {"/home/u/caf\xE9"};
    kestrin::Status st = save(path_, s);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, "path contains invalid UTF-8 characters");
    EXPECT_EQ(contents(path_), *to_json(Settings{}));
    EXPECT_FALSE(exists(path_ + ".tmp"));
}

TEST_F(SettingsStore, FailedSaveLeavesTheFileWhole) {
    ASSERT_TRUE(save(path_, Settings{}).ok());
    // A folder where the temporary file goes makes the write fail before the rename.
    dir_.mkdir("data/settings.json.tmp");
    Settings s;
    s.onboarded = true;
    EXPECT_FALSE(save(path_, s).ok());
    EXPECT_EQ(contents(path_), *to_json(Settings{}));
}

}  // namespace
}  // namespace settings
