// The command runner and the file commands behind it: command numbers, inline
// rename on disk (taken names, the extension rule, letter case), the
// background commands with their free names and undo records, compress and
// extract, tags in user.xdg.tags, and the safety checks of opening items.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "archives/archives.h"
#include "fileops/fileops.h"
#include "finder/batch_apply.h"
#include "finder/fake_port.h"
#include "finder/finder.h"
#include "finder/menu/command.h"
#include "finder/menu/operations.h"
#include "finder/tidy_cmd.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using menu::Command;
using testing_support::TempDir;
using testing_support::wait_for;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Commands, NumbersFollowTheVariantOrder) {
    EXPECT_EQ(Command(Command::Open{}).tag(), 0);
    EXPECT_EQ(Command(Command::MoveToTrash{}).tag(), 5);
    EXPECT_EQ(Command(Command::Rename{}).tag(), 10);
    EXPECT_EQ(Command(Command::Extract{}).tag(), 15);
    EXPECT_EQ(Command(Command::SetTag{}).tag(), 21);
    EXPECT_EQ(Command(Command::Eject{}).tag(), 29);
    EXPECT_EQ(Command(Command::NewFolder{}).tag(), 33);
    EXPECT_EQ(Command(Command::TidyUp{}).tag(), 42);
}

TEST(Commands, ParentsKeepOrderAndDuplicatesAndSkipPathsWithoutOne) {
    EXPECT_EQ(menu::parents({"/a/b", "/", "/a/c", "", "/x"}), (menu::Paths{"/a", "/a", "/"}));
}

TEST(Commands, PathnamesJoinWithLineFeedsOnly) {
    EXPECT_EQ(menu::joined_pathnames({"/a/one"}), "/a/one");
    EXPECT_EQ(menu::joined_pathnames({"/a", "/b\xff"}), "/a\n/b\xef\xbf\xbd");
}

// ---- operations on disk ----

TEST(FileCommands, NewFolderTakesTheNextFreeName) {
    TempDir dir;
    dir.mkdir("untitled folder");
    dir.mkdir("untitled folder 2");
    auto out = menu::new_folder_op(dir.path());
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.op.results(), std::vector<std::string>{dir / "untitled folder 3"});
    EXPECT_TRUE(exists(dir / "untitled folder 3"));
}

TEST(FileCommands, NewFolderWithSelectionMovesTheItemsAndRecordsThem) {
    TempDir dir;
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    auto out = menu::new_folder_with_op(dir.path(), {dir / "a.txt", dir / "b.txt"});
    ASSERT_FALSE(out.error);
    const std::string made = dir / "untitled folder";
    ASSERT_EQ(out.op.moves.size(), 2u);
    EXPECT_EQ(out.op.moves[1].to, made + "/b.txt");
    EXPECT_EQ(out.op.results().back(), made);
    EXPECT_EQ(contents(made + "/a.txt"), "a");
    EXPECT_FALSE(exists(dir / "a.txt"));
}

TEST(FileCommands, DuplicateAndAliasNamesAndAPartialFailureKeepsItsRecord) {
    TempDir dir;
    dir.write("Report.pdf", "r");
    dir.write("Report copy.pdf", "old");
    dir.mkdir("Photos");
    auto copies = menu::duplicate_op({dir / "Report.pdf", dir / "Photos"});
    ASSERT_FALSE(copies.error);
    EXPECT_EQ(copies.op.results(), (std::vector<std::string>{dir / "Report copy 2.pdf", dir / "Photos copy"}));
    EXPECT_EQ(contents(dir / "Report copy.pdf"), "old");

    auto first = menu::make_alias_op({dir / "Report.pdf"});
    auto second = menu::make_alias_op({dir / "Report.pdf"});
    EXPECT_EQ(first.op.results(), std::vector<std::string>{dir / "Report.pdf alias"});
    EXPECT_EQ(second.op.results(), std::vector<std::string>{dir / "Report.pdf alias 2"});
    char target[4096] = {};
    ASSERT_GT(::readlink((dir / "Report.pdf alias").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), dir / "Report.pdf");

    // The second item is missing: the first copy stays and is still recorded.
    auto partial = menu::duplicate_op({dir / "Report.pdf", dir / "gone.txt", dir / "Photos"});
    ASSERT_TRUE(partial.error);
    EXPECT_EQ(partial.op.results(), std::vector<std::string>{dir / "Report copy 3.pdf"});
    EXPECT_FALSE(exists(dir / "Photos copy 2"));
}

TEST(FileCommands, CompressAndExtractNameTheirResultsFreely) {
    TempDir dir;
    dir.write("src/Report.pdf", "report");
    dir.write("src/b.txt", "b");
    auto one = menu::compress_op({dir / "src/Report.pdf"});
    auto again = menu::compress_op({dir / "src/Report.pdf"});
    auto several = menu::compress_op({dir / "src/Report.pdf", dir / "src/b.txt"});
    ASSERT_FALSE(one.error);
    EXPECT_EQ(one.op.results(), std::vector<std::string>{dir / "src/Report.pdf.zip"});
    EXPECT_EQ(again.op.results(), std::vector<std::string>{dir / "src/Report.pdf 2.zip"});
    EXPECT_EQ(several.op.results(), std::vector<std::string>{dir / "src/Archive.zip"});

    dir.write("elsewhere/c.txt", "c");
    auto mixed = menu::compress_op({dir / "src/b.txt", dir / "elsewhere/c.txt"});
    EXPECT_EQ(mixed.error, "Items from different folders can't go into one archive.");
    EXPECT_TRUE(mixed.op.empty());
    EXPECT_EQ(menu::compress_op({}).error, "nothing to compress");

    const std::string out = dir.mkdir("out");
    auto extracted = menu::extract_op({dir / "src/Report.pdf.zip", dir / "src/Archive.zip"}, out);
    ASSERT_FALSE(extracted.error) << *extracted.error;
    EXPECT_EQ(extracted.op.results(), (std::vector<std::string>{out + "/Report.pdf", out + "/Archive"}));
    EXPECT_EQ(contents(out + "/Archive/b.txt"), "b");
    auto beside = menu::extract_op({dir / "src/Report.pdf.zip"}, std::nullopt);
    EXPECT_EQ(beside.op.results(), std::vector<std::string>{dir / "src/Report 2.pdf"});
    EXPECT_EQ(contents(dir / "src/Report.pdf"), "report");
}

TEST(FileCommands, RenameRefusesTakenNamesAndAllowsALetterCaseChange) {
    TempDir dir;
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    ::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str());

    auto taken = menu::rename_item(dir / "a.txt", "b.txt");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().text, "The name \u201cb.txt\u201d is already taken. Please choose a different name.");
    EXPECT_EQ(contents(dir / "b.txt"), "b");
    EXPECT_FALSE(menu::rename_item(dir / "a.txt", "dangling").ok());  // a dangling link counts

    for (const char* bad : {"x/y", "x:y"}) {
        SCOPED_TRACE(bad);
        auto r = menu::rename_item(dir / "a.txt", bad);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text, "Names can't contain \u201c/\u201d or \u201c:\u201d.");
    }
    auto upper = menu::rename_item(dir / "a.txt", "A.txt");
    ASSERT_TRUE(upper.ok());
    EXPECT_EQ(contents(dir / "A.txt"), "a");
}

TEST(FileCommands, ExtensionRule) {
    struct Case {
        const char* from;
        const char* to;
        bool asks;
    };
    const Case cases[] = {
        {"a.txt", "b.txt", false}, {"a", "b.txt", false},     {"a.txt", "a.md", true},  {"a.txt", "a", true},
        {"a.txt", "a.TXT", true},  {".bashrc", "x.sh", false}, {"name.", "name.x", true}, {"a.tar.gz", "b.gz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(menu::asks_about_extension(c.from, c.to), c.asks);
    }
}

// ---- tags ----

TEST(Tags, EditingKeepsOrderAndMovesAnAddedTagToTheEnd) {
    EXPECT_EQ(menu::edited_tags({"Blue", "Green"}, "Blue", true), (std::vector<std::string>{"Green", "Blue"}));
    EXPECT_EQ(menu::edited_tags({"Red", "x", "Red"}, "Red", false), std::vector<std::string>{"x"});
    EXPECT_EQ(menu::edited_tags({}, "Red", true), std::vector<std::string>{"Red"});
}

TEST(Tags, RoundTripThroughTheFreedesktopAttribute) {
    TempDir dir;
    const std::string a = dir.write("a.txt"), b = dir.write("b.txt");
    if (::setxattr(a.c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user xattrs here";
    EXPECT_FALSE(menu::tag_items({a, b}, "Green", true));
    EXPECT_FALSE(menu::tag_items({a, b}, "Blue", true));
    EXPECT_FALSE(menu::tag_items({a}, "Green", true));
    char raw[256] = {};
    ssize_t n = ::getxattr(a.c_str(), "user.xdg.tags", raw, sizeof raw);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(raw, static_cast<std::size_t>(n)), "Blue,Green");
    EXPECT_FALSE(menu::tag_items({b}, "Green", false));
    n = ::getxattr(b.c_str(), "user.xdg.tags", raw, sizeof raw);
    EXPECT_EQ(std::string(raw, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "Blue");

    auto comma = menu::tag_items({a}, "a,b", true);
    ASSERT_TRUE(comma);
    EXPECT_NE(comma->find("comma"), std::string::npos);
    n = ::getxattr(a.c_str(), "user.xdg.tags", raw, sizeof raw);
    EXPECT_EQ(std::string(raw, static_cast<std::size_t>(n)), "Blue,Green");  // untouched
}

TEST(Tags, AFileSystemWithoutAttributesIsReported) {
    const std::string path = "/proc/self/comm";
    if (::setxattr(path.c_str(), "user.probe", "1", 1, 0) == 0 || (errno != ENOTSUP && errno != EOPNOTSUPP))
        GTEST_SKIP() << "no file system refusing user xattrs with ENOTSUP";
    auto err = menu::tag_items({path}, "Red", true);
    ASSERT_TRUE(err);
    EXPECT_NE(err->find(std::strerror(ENOTSUP)), std::string::npos) << *err;
}

// ---- opening ----

TEST(Opening, ProgramsAndDesktopEntriesAreNeverOpenedUnchecked) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* body;
        mode_t mode;
        menu::OpenHow how;
    };
    const Case cases[] = {
        {"notes.txt", "hello", 0644, menu::OpenHow::Default},
        {"evil.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", 0644, menu::OpenHow::AsText},
        {"run.desktop", "[Desktop Entry]\nExec=true\n", 0755, menu::OpenHow::Ask},
        {"script.sh", "#!/bin/sh\necho hi\n", 0644, menu::OpenHow::AsText},
        {"tool", "#!/bin/sh\necho hi\n", 0755, menu::OpenHow::Ask},
        {"binary", "\x7f" "ELF....", 0644, menu::OpenHow::Ask},
        {"marked.txt", "plain", 0755, menu::OpenHow::Ask},
        {"EVIL.DESKTOP", "[Desktop Entry]\n", 0644, menu::OpenHow::AsText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.write(c.name, c.body);
        ::chmod(p.c_str(), c.mode);
        EXPECT_EQ(menu::how_to_open(p), c.how);
    }
    EXPECT_EQ(menu::run_question(dir / "tool"), "\u201ctool\u201d is a program. Run it?");
}

TEST(Opening, ServerAddressesKeepOnlyFileServerSchemes) {
    struct Case {
        const char* address;
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {"smb://nas.local/share/x", "smb://nas.local/"},
        {"SFTP://host:2222", "sftp://host:2222/"},
        {"https://printer.local:631/admin", "https://printer.local:631/"},
        {"afp://[fe80::1]:548", "afp://[fe80::1]:548/"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"x-scheme-handler://host", std::nullopt},
        {"smb:///nohost", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(menu::safe_server_address(c.address), c.opened);
    }
}


// ---- tidy-up ----

// Puts a file at the destination of the first rename into Images, as another
// program might between the plan and the move.
class SquatFs : public fileops::Fs {
public:
    int renameat2(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) override {
        const std::string to(new_name);
        if (!squatted && to.find("/Images/") != std::string::npos) {
            squatted = true;
            std::ofstream(to) << "theirs";
        }
        return Fs::renameat2(old_dir, old_name, new_dir, new_name, flags);
    }
    bool squatted = false;
};

TEST(TidyUp, NeverReplacesANameTakenAfterPlanning) {
    TempDir dir;
    dir.write("a.png", "mine");
    dir.write("b.pdf", "doc");
    dir.mkdir("Documents");
    SquatFs squat;
    tidy_cmd::Applied done;
    {
        fileops::ScopedFs scoped(squat);
        done = tidy_cmd::apply(dir.path());
    }
    ASSERT_FALSE(done.error) << *done.error;
    EXPECT_TRUE(squat.squatted);
    EXPECT_EQ(contents(dir / "Images/a.png"), "theirs");
    EXPECT_EQ(contents(dir / "Images/a 2.png"), "mine");
    EXPECT_EQ(done.made, std::vector<std::string>{dir / "Images"});  // Documents existed already
    EXPECT_EQ(done.moves.size(), 2u);
    EXPECT_EQ(tidy_cmd::done_text(done.moves), "Tidied 2 items into 2 folders. Ctrl+Z puts them back.");
    EXPECT_EQ(tidy_cmd::done_text({{"/x/a.png", "/x/Images/a.png"}}),
              "Tidied 1 item into 1 folder. Ctrl+Z puts them back.");
}

TEST(TidyUp, AFailingMoveStopsAndKeepsWhatMoved) {
    TempDir dir;
    dir.write("a.png", "a");
    dir.write("z.pdf", "z");
    dir.write("Documents", "a file in the way");
    auto done = tidy_cmd::apply(dir.path());
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.moves.size(), 1u);
    EXPECT_TRUE(exists(dir / "Images/a.png"));
    EXPECT_EQ(contents(dir / "Documents"), "a file in the way");
    EXPECT_TRUE(exists(dir / "z.pdf"));
}

TEST(DesktopWatcher, MovesOnlyScreenshotsAtLeastThreeSecondsOld) {
    TempDir dir;
    const std::string desk = dir.mkdir("Desktop");
    const std::string old_shot = dir.write("Desktop/Screenshot 1.png", "1");
    const std::string young_shot = dir.write("Desktop/Screenshot 2.png", "2");
    const std::string future_shot = dir.write("Desktop/Screenshot 3.png", "3");
    dir.write("Desktop/report.pdf", "r");
    dir.write("Desktop/Screenshots/Screenshot 1.png", "taken");
    constexpr std::int64_t now = std::int64_t{1'700'000'000} * 1'000'000'000;
    auto set_mtime = [](const std::string& p, std::int64_t ns) {
        timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
        ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    set_mtime(old_shot, now - 3'000'000'000);
    set_mtime(young_shot, now - 2'999'999'999);
    set_mtime(future_shot, now + 5'000'000'000);
    auto moved = tidy_cmd::watch_pass(desk, [] { return now; });
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].second, desk + "/Screenshots/Screenshot 1 2.png");
    EXPECT_EQ(contents(desk + "/Screenshots/Screenshot 1.png"), "taken");
    EXPECT_TRUE(exists(young_shot));
    EXPECT_TRUE(exists(future_shot));
    EXPECT_TRUE(exists(desk + "/report.pdf"));
}


// ---- batch rename apply ----

// Fails the n-th rename (counted from 1) with EIO.
class FailingFs : public fileops::Fs {
public:
    explicit FailingFs(int n) : fail_at(n) {}
    int renameat2(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) override {
        if (++calls == fail_at) {
            errno = EIO;
            return -1;
        }
        return Fs::renameat2(old_dir, old_name, new_dir, new_name, flags);
    }
    int fail_at;
    int calls = 0;
};

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(BatchRename, ASwapGoesThroughFreshTemporaryNamesAndUndoes) {
    TempDir dir;
    dir.write("a", "A");
    dir.write("b", "B");
    // A leftover of a crashed run under the old fixed naming stays untouched.
    const std::string leftover = dir.write(".Tolvane-rename-" + std::to_string(::getpid()) + "-0", "left");
    rename_items::Plan plan;
    plan.moves = {{dir / "a", dir / "b"}, {dir / "b", dir / "a"}};
    plan.chained = true;
    auto applied = rename_items::apply(plan);
    ASSERT_FALSE(applied.notice) << *applied.notice;
    EXPECT_EQ(applied.done.size(), 4u);
    EXPECT_EQ(contents(dir / "a"), "B");
    EXPECT_EQ(contents(dir / "b"), "A");
    EXPECT_EQ(contents(leftover), "left");
    EXPECT_EQ(names_in(dir.path()).size(), 3u);  // no temporary name left behind

    undo::History history;
    history.record(undo::Op::of(applied.done));
    auto step = history.step(false);
    ASSERT_TRUE(step);
    EXPECT_FALSE(step->error);
    EXPECT_EQ(contents(dir / "a"), "A");
    EXPECT_EQ(contents(dir / "b"), "B");
}

TEST(BatchRename, AFailureRollsEveryRenameBack) {
    struct Case {
        const char* what;
        bool chained;
        int fail_at;
    };
    const Case cases[] = {
        {"plain, second rename", false, 2},
        {"chained, first pass", true, 2},
        {"chained, second pass", true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("a", "A");
        dir.write("b", "B");
        dir.write("c", "C");
        rename_items::Plan plan;
        plan.chained = c.chained;
        if (c.chained)
            plan.moves = {{dir / "a", dir / "b"}, {dir / "b", dir / "c"}, {dir / "c", dir / "a"}};
        else
            plan.moves = {{dir / "a", dir / "x"}, {dir / "b", dir / "y"}, {dir / "c", dir / "z"}};
        FailingFs failing(c.fail_at);
        rename_items::Applied applied;
        {
            fileops::ScopedFs scoped(failing);
            applied = rename_items::apply(plan);
        }
        ASSERT_TRUE(applied.notice);
        EXPECT_EQ(*applied.notice, "The items couldn't be renamed: " + std::string(std::strerror(EIO)) +
                                       " (os error 5).");
        EXPECT_TRUE(applied.done.empty());
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(contents(dir / "a"), "A");
        EXPECT_EQ(contents(dir / "c"), "C");
    }
}

TEST(BatchRename, ATakenNameIsNeverReplaced) {
    TempDir dir;
    dir.write("a", "A");
    dir.write("x", "someone else's");
    rename_items::Plan plan;
    plan.moves = {{dir / "a", dir / "x"}};
    auto applied = rename_items::apply(plan);
    ASSERT_TRUE(applied.notice);
    EXPECT_EQ(contents(dir / "x"), "someone else's");
    EXPECT_EQ(contents(dir / "a"), "A");
}

// ---- through a tab ----

class TabCommands : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        // What an undo moves to the Trash stays in the temp folder.
        env_.set("HOME", dir_.mkdir("home"));
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/a.txt", "a");
        dir_.write("root/b.txt", "b");
        tab_ = std::make_unique<Finder>(root_, std::nullopt, nullptr);
        EXPECT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
        menu::Ports p;
        p.open_default = [this](const std::string& t) { opened_.push_back(t); };
        p.open_as_text = [this](const std::string& t) { as_text_.push_back(t); };
        p.confirm = [this](const std::string& q) {
            questions_.push_back(q);
            return false;
        };
        p.run_program = [this](const std::string& t) { ran_.push_back(t); };
        menu::set_ports(std::move(p));
    }
    void TearDown() override {
        menu::set_ports({});
        tab_.reset();
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    bool shown(const std::string& path) const {
        for (const auto& e : tab_->items) {
            if (e.path == path)
                return true;
        }
        return false;
    }
    void rename_inline(const std::string& path, const char* typed) {
        ASSERT_TRUE(wait_for([&] { return shown(path); }));
        tab_->run(Command::Rename{path});
        ASSERT_TRUE(tab_->renaming);
        tab_->renaming->text = QString::fromUtf8(typed);
        tab_->finish_rename(true);
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
    std::unique_ptr<Finder> tab_;
    std::vector<std::string> opened_, as_text_, questions_, ran_;
};

TEST_F(TabCommands, InlineRenameRenamesOnDiskAndOneUndoRestores) {
    rename_inline(root_ + "/a.txt", "  c.txt ");
    EXPECT_EQ(contents(root_ + "/c.txt"), "a");
    EXPECT_FALSE(exists(root_ + "/a.txt"));
    EXPECT_TRUE(wait_for([&] { return tab_->selection_paths() == std::vector<std::string>{root_ + "/c.txt"}; }));
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);
    tab_->undo(false);
    EXPECT_EQ(contents(root_ + "/a.txt"), "a");

    // A taken name: notice, the other file untouched, nothing recorded.
    rename_inline(root_ + "/a.txt", "b.txt");
    EXPECT_EQ(tab_->notice_timing.text(),
              "The name \u201cb.txt\u201d is already taken. Please choose a different name.");
    EXPECT_EQ(contents(root_ + "/b.txt"), "b");
    EXPECT_EQ(contents(root_ + "/a.txt"), "a");
    EXPECT_EQ(tab_->history.undo_list().size(), 0u);
}

TEST_F(TabCommands, ChangingTheExtensionAsksFirstUnlessTheSettingIsOff) {
    rename_inline(root_ + "/a.txt", "a.md");
    EXPECT_EQ(tab_->sheet, sheets::Sheet::ChangeExtension);
    ASSERT_TRUE(tab_->extension_question);
    EXPECT_EQ(tab_->extension_question->second, "a.md");
    EXPECT_TRUE(exists(root_ + "/a.txt"));

    tab_->sheet.reset();
    settings::update([](settings::Settings& s) { s.warn_extension_change = false; });
    rename_inline(root_ + "/a.txt", "a.md");
    EXPECT_TRUE(exists(root_ + "/a.md"));
    EXPECT_FALSE(tab_->sheet);
}

TEST_F(TabCommands, NewFolderIsSelectedAndRenamedDuplicateIsSelected) {
    dir_.mkdir("root/untitled folder");
    tab_->run(Command::NewFolder{});
    const std::string made = root_ + "/untitled folder 2";
    ASSERT_TRUE(wait_for([&] {
        return (tab_->renaming && tab_->renaming->path == made) || tab_->pending_rename == made;
    }));
    EXPECT_TRUE(exists(made));
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);

    tab_->run(Command::Duplicate{{root_ + "/b.txt"}});
    ASSERT_TRUE(wait_for([&] { return tab_->history.undo_list().size() == 2; }));
    EXPECT_TRUE(wait_for(
        [&] { return tab_->selection_paths() == std::vector<std::string>{root_ + "/b copy.txt"}; }));

    tab_->run(Command::Duplicate{{root_ + "/missing"}});
    ASSERT_TRUE(wait_for([&] { return tab_->notice_timing.text().has_value(); }));
    EXPECT_EQ(tab_->history.undo_list().size(), 2u);
}

TEST_F(TabCommands, CompressThenExtractRecordAndReload) {
    // The listing can show what a job writes before the job ends and records
    // its undo step: both are waited for.
    tab_->run(Command::Compress{{root_ + "/a.txt", root_ + "/b.txt"}});
    ASSERT_TRUE(wait_for([&] { return tab_->history.undo_list().size() == 1; }));
    ASSERT_TRUE(wait_for([&] { return shown(root_ + "/Archive.zip"); }));
    tab_->run(Command::Extract{std::nullopt, {root_ + "/Archive.zip"}});
    ASSERT_TRUE(wait_for([&] { return tab_->history.undo_list().size() == 2; }));
    ASSERT_TRUE(wait_for([&] { return shown(root_ + "/Archive"); }));
    EXPECT_EQ(contents(root_ + "/Archive/a.txt"), "a");
    tab_->undo(false);  // the extracted folder goes to the Trash
    EXPECT_FALSE(exists(root_ + "/Archive"));
    EXPECT_EQ(contents(dir_ / "data-home/Trash/files/Archive/a.txt"), "a");
}

// A tmpfs mounted on a folder for one test, taken off again when it goes.
class SmallDisk {
public:
    // None when this process may not mount.
    static std::unique_ptr<SmallDisk> at(const std::string& folder, const char* options) {
        if (::mount("none", folder.c_str(), "tmpfs", 0, options) != 0)
            return nullptr;
        return std::unique_ptr<SmallDisk>(new SmallDisk(folder));
    }
    ~SmallDisk() { ::umount2(at_.c_str(), MNT_DETACH); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

private:
    explicit SmallDisk(std::string at) : at_(std::move(at)) {}
    std::string at_;
};

// Extract onto a nearly full disk: what fits is extracted, what doesn't is
// refused with a notice that says why, and leaves nothing behind.
TEST_F(TabCommands, ExtractOntoASmallDiskTakesWhatFitsAndSaysWhenItDoesNot) {
    const std::string small = dir_.mkdir("small");
    const auto disk = SmallDisk::at(small, "size=4m");
    if (!disk)
        GTEST_SKIP() << "mounting is not allowed here";
    dir_.write("root/note.txt", std::string(20000, 'n'));
    dir_.write("root/large.bin", std::string(8 << 20, '\0'));
    tab_->run(Command::Compress{{root_ + "/note.txt"}});
    ASSERT_TRUE(wait_for([&] { return tab_->history.undo_list().size() == 1; }));
    tab_->run(Command::Compress{{root_ + "/large.bin"}});
    ASSERT_TRUE(wait_for([&] { return tab_->history.undo_list().size() == 2; }));

    tab_->run(Command::Extract{small, {root_ + "/note.txt.zip"}});
    ASSERT_TRUE(
        wait_for([&] { return tab_->history.undo_list().size() == 3 || tab_->notice_timing.text().has_value(); }));
    EXPECT_FALSE(tab_->notice_timing.text()) << *tab_->notice_timing.text();
    EXPECT_EQ(contents(small + "/note.txt"), std::string(20000, 'n'));

    tab_->run(Command::Extract{small, {root_ + "/large.bin.zip"}});
    ASSERT_TRUE(wait_for([&] { return tab_->notice_timing.text().has_value(); }));
    EXPECT_EQ(*tab_->notice_timing.text(),
              "\u201clarge.bin.zip\u201d couldn't be unpacked: there isn't enough free space for it");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(small))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"note.txt"});
}

// Compress on a disk too full for the archive: the notice says the disk is
// full, and neither the archive nor its working file stays.
TEST_F(TabCommands, CompressOntoAFullDiskSaysWhy) {
    const std::string small = dir_.mkdir("small");
    const auto disk = SmallDisk::at(small, "size=1m");
    if (!disk)
        GTEST_SKIP() << "mounting is not allowed here";
    std::string noise(600 * 1024, '\0');  // doesn't compress: the archive needs as much again
    std::mt19937 bits(7);
    for (char& c : noise)
        c = static_cast<char>(bits());
    dir_.write("small/photo.raw", noise);

    tab_->run(Command::Compress{{small + "/photo.raw"}});
    ASSERT_TRUE(wait_for([&] { return tab_->notice_timing.text().has_value(); }));
    EXPECT_NE(tab_->notice_timing.text()->find(std::strerror(ENOSPC)), std::string::npos)
        << *tab_->notice_timing.text();
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(small))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"photo.raw"});
}

TEST_F(TabCommands, BrowsedArchiveIsNamedAfterTheArchiveAndIsNoRecentFolderNorVisit) {
    auto port = std::make_shared<testing::FakePort>();
    tab_->search = port;
    tab_->run(Command::Compress{{root_ + "/a.txt", root_ + "/b.txt"}});
    ASSERT_TRUE(wait_for([&] { return shown(root_ + "/Archive.zip"); }));
    std::vector<listing::Entry> zip;
    for (const auto& e : tab_->items)
        if (e.path == root_ + "/Archive.zip")
            zip.push_back(e);
    tab_->run(Command::Open{zip});
    ASSERT_TRUE(wait_for([&] { return archives::of(tab_->folder).has_value() && tab_->listed == tab_->folder; }));
    EXPECT_EQ(tab_->title(), "Archive.zip") << "not the cache folder's name " << last_component(tab_->folder);

    // A folder inside the copy keeps its own name.
    const std::string inner = tab_->folder + "/inner";
    std::filesystem::create_directory(inner);
    tab_->navigate(inner);
    ASSERT_TRUE(wait_for([&] { return tab_->listed == inner; }));
    EXPECT_EQ(tab_->title(), "inner");

    // The copy is not a folder to go back to: neither it nor the folder
    // inside it is a recent folder (the tab started in root_ and went
    // nowhere else).
    for (const auto& path : settings::current().recent_folders)
        ADD_FAILURE() << "recent folder " << path << (archives::in_cache(path) ? " in the archive cache" : "");

    // Nor is the copy, or a file opened from it, ranked for Quick Open: only
    // the archive itself was visited.
    tab_->go_back();
    ASSERT_TRUE(wait_for([&] { return shown(tab_->folder + "/a.txt"); }));
    tab_->run(Command::Open{{*listing::Entry::from_path(tab_->folder + "/a.txt")}});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(port->visits, std::vector<std::string>{root_ + "/Archive.zip"});
}

TEST_F(TabCommands, OpeningChecksProgramsAndOpensOnlyTheFirstFolder) {
    const std::string text = dir_.write("root/n.txt", "x");
    const std::string entry = dir_.write("root/app.desktop", "[Desktop Entry]\nExec=true\n");
    const std::string tool = dir_.write("root/tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    dir_.mkdir("root/one");
    dir_.mkdir("root/two");
    std::vector<listing::Entry> list;
    for (const auto& p : {text, entry, tool, root_ + "/one", root_ + "/two"})
        list.push_back(*listing::Entry::from_path(p));
    tab_->run(Command::Open{list});
    EXPECT_EQ(opened_, std::vector<std::string>{text});
    EXPECT_EQ(as_text_, std::vector<std::string>{entry});
    EXPECT_EQ(questions_, std::vector<std::string>{"\u201ctool\u201d is a program. Run it?"});
    EXPECT_TRUE(ran_.empty());  // the question was answered no
    EXPECT_EQ(tab_->folder, root_ + "/one");
}

TEST_F(TabCommands, ViewCommandsAndSheets) {
    tab_->run(Command::ShowViewOptions{});
    EXPECT_EQ(tab_->sheet, sheets::Sheet::ViewOptions);
    tab_->run(Command::ShowViewOptions{});
    EXPECT_FALSE(tab_->sheet);
    tab_->sheet = sheets::Sheet::GoToFolder;
    tab_->run(Command::ShowViewOptions{});
    EXPECT_EQ(tab_->sheet, sheets::Sheet::ViewOptions);

    tab_->ascending = true;
    tab_->run(Command::SortBy{tab_->sort});
    EXPECT_TRUE(tab_->ascending);  // the current key again changes nothing
    const bool hidden = tab_->show_hidden;
    tab_->run(Command::ToggleHidden{});
    EXPECT_NE(tab_->show_hidden, hidden);
}

}  // namespace
}  // namespace finder
