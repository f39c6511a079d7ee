#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "macos/files.h"
#include "macos_files/fixture.h"
#include "support/env_guard.h"

namespace {

std::string data_home() {
    const char* d = std::getenv("XDG_DATA_HOME");
    return d ? d : std::string(std::getenv("HOME")) + "/.local/share";
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string percent_decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Runs a program with arguments (no shell) and gives its standard output.
std::string run(const std::vector<std::string>& argv) {
    std::string cmd;
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

bool on_path(const char* program) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::stringstream s(path);
    std::string dir;
    while (std::getline(s, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A trash of this test's own (tests of one program run side by side
        // with one HOME), on the same disk as the items.
        dir_ = files_test::make_dir();
        env_.set("XDG_DATA_HOME", *dir_ / "data");
        trash_ = data_home() + "/Trash";
    }
    std::string trash_;
    std::unique_ptr<testing_support::TempDir> dir_;
    testing_support::EnvGuard env_;  // put back before the folder goes
};

TEST_F(TrashTest, HomeTrashFollowsTheFreedesktopLayout) {
    std::string a = dir_->write("a b%.txt", "one");
    std::string b = dir_->write("sub/a b%.txt", "two");
    std::string folder = dir_->mkdir("dir.d");
    std::string odd = dir_->write("caf\xe9", "three");

    auto first = macos::trash(a);
    ASSERT_TRUE(first.ok()) << first.error().text;
    EXPECT_EQ(*first, trash_ + "/files/a b%.txt");
    auto second = macos::trash(b);
    ASSERT_TRUE(second.ok()) << second.error().text;
    EXPECT_EQ(*second, trash_ + "/files/a b% 2.txt");  // unique name, extension kept
    auto third = macos::trash(folder);
    ASSERT_TRUE(third.ok()) << third.error().text;
    EXPECT_EQ(*third, trash_ + "/files/dir.d");
    auto fourth = macos::trash(odd);
    ASSERT_TRUE(fourth.ok()) << fourth.error().text;
    EXPECT_EQ(*fourth, trash_ + "/files/caf\xe9");

    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(read_text(*second), "two");
    const std::regex info_re(
        "\\[Trash Info\\]\nPath=(/[^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    struct Case {
        std::string info;
        std::string original;
    } cases[] = {{"a b%.txt", a}, {"a b% 2.txt", b}, {"dir.d", folder}, {"caf\xe9", odd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        std::string info_path = trash_ + "/info/" + c.info + ".trashinfo";
        std::string text = read_text(info_path);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, info_re)) << text;
        EXPECT_EQ(m[1].str().find_first_of(" \xe9"), std::string::npos) << "Path is percent-encoded";
        char real[4096];
        ASSERT_TRUE(::realpath(dir_->path().c_str(), real));
        std::string original = std::string(real) + c.original.substr(dir_->path().size());
        EXPECT_EQ(percent_decode(m[1].str()), original);
        struct stat st;
        ASSERT_EQ(::stat(info_path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(TrashTest, FailuresAreReported) {
    auto missing = macos::trash(*dir_ / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().text.empty());
    auto mount = macos::trash("/proc");  // a mount point is never moved
    ASSERT_FALSE(mount.ok());
    EXPECT_EQ(mount.error().text, std::string("This item can't be moved to the ") + macos::trash_word() + ".");
    auto bad = macos::trash(std::string("a\0b", 3));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text, "bad path");
}

TEST_F(TrashTest, AgreesWithTrashCli) {
    if (!on_path("trash-list") || !on_path("trash-put"))
        GTEST_SKIP() << "trash-cli is not installed";
    // What trash-put put there is not overwritten by ours...
    std::string theirs = dir_->write("same.txt", "theirs");
    run({"trash-put", theirs});
    ASSERT_TRUE(std::filesystem::exists(trash_ + "/files/same.txt"));
    std::string ours = dir_->write("same.txt", "ours");
    auto moved = macos::trash(ours);
    ASSERT_TRUE(moved.ok()) << moved.error().text;
    EXPECT_EQ(*moved, trash_ + "/files/same 2.txt");
    EXPECT_EQ(read_text(trash_ + "/files/same.txt"), "theirs");
    // ...and trash-list reads what we wrote.
    std::string listed = run({"trash-list"});
    char real[4096];
    ASSERT_TRUE(::realpath(dir_->path().c_str(), real));
    std::string original = std::string(real) + "/same.txt";
    size_t count = 0;
    for (size_t pos = listed.find(original); pos != std::string::npos; pos = listed.find(original, pos + 1))
        ++count;
    EXPECT_EQ(count, 2u) << listed;
}

}  // namespace
