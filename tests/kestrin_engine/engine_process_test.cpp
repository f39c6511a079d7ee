// Several processes on one index folder: one owns and builds, the others
// follow its saves, and a follower takes over when the owner dies.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::TempDir;

// One helper process with a pipe to its stdin and one from its stdout.
class Helper {
public:
    Helper(const std::vector<std::string>& args, const std::string& log, const std::map<std::string, std::string>& env = {}) {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> argv_s = {ENGINE_HELPER};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_s;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            std::string key = kv.substr(0, kv.find('='));
            if (key != "KESTRIN_RESTRICT" && !env.count(key)) env_s.push_back(kv);
        }
        for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            int logfd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (logfd >= 0) ::dup2(logfd, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Helper() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        kill();
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Sends one command and reads reply lines until one starts with a word of `ends`.
    std::vector<std::string> ask(const std::string& cmd, std::chrono::milliseconds limit = 20s) {
        std::string line = cmd + "\n";
        if (!kestrin::fs::write_full(to_, line).ok()) return {};
        std::vector<std::string> out;
        auto deadline = Clock::now() + limit;
        for (;;) {
            std::string l;
            if (!read_line(l, deadline)) return out;
            out.push_back(l);
            if (l.rfind("hit ", 0) != 0) return out;
        }
    }

    std::map<std::string, uint64_t> status() {
        std::map<std::string, uint64_t> m;
        auto r = ask("status");
        if (r.empty()) return m;
        std::string s = r.back();
        size_t pos = s.find(' ');
        while (pos != std::string::npos) {
            size_t eq = s.find('=', pos);
            size_t next = s.find(' ', pos + 1);
            if (eq == std::string::npos) break;
            m[s.substr(pos + 1, eq - pos - 1)] = std::stoull(s.substr(eq + 1, next - eq - 1));
            pos = next;
        }
        return m;
    }

    std::vector<std::string> search(const std::string& text) {
        std::vector<std::string> hits;
        for (const auto& l : ask("search " + text))
            if (l.rfind("hit ", 0) == 0) hits.push_back(l.substr(4));
        return hits;
    }

private:
    bool read_line(std::string& line, Clock::time_point deadline) {
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char chunk[4096];
            ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buf_;
};

template <typename Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 120s) {
    auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return done();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

std::string read_log(const std::string& path) {
    auto t = kestrin::fs::read_file(path);
    return t ? *t : std::string();
}

// Not in /tmp, which may be a tmpfs the index leaves out.
struct Fixture {
    TempDir tmp{testing_support::home_base()};
    std::string root = tmp.mkdir("tree");
    std::string dir = tmp / "index";
    std::string home = tmp.mkdir("tree/home");
    Fixture() {
        tmp.write("tree/notes.txt", "n");
        tmp.write("tree/src/main.cpp", "m");
        tmp.write("tree/home/.ssh/id_secret_key", "k");
    }
    std::vector<std::string> args() const { return {"--dir", dir, "--root", root, "--home", home}; }
};

TEST(EngineProcesses, OwnerBuildsFollowerFollowsAndTakesOver) {
    Fixture fx;
    const std::string log_a = fx.tmp / "a.log", log_b = fx.tmp / "b.log";
    auto a = std::make_unique<Helper>(fx.args(), log_a);
    ASSERT_TRUE(eventually([&] { return a->status()["ready"] == 1; })) << read_log(log_a);
    EXPECT_EQ(a->status()["owner"], 1u);

    Helper b(fx.args(), log_b);
    ASSERT_TRUE(eventually([&] { return b.status()["ready"] == 1; })) << read_log(log_b);
    EXPECT_EQ(b.status()["owner"], 0u);
    EXPECT_EQ(b.status()["entries"], a->status()["entries"]);
    EXPECT_TRUE(contains(b.search("notes"), fx.root + "/notes.txt"));

    // The owner picks up a new file, compacts; the follower loads that save.
    fx.tmp.write("tree/src/kiwi_marker.txt", "k");
    ASSERT_TRUE(eventually([&] { return contains(a->search("kiwi_marker"), fx.root + "/src/kiwi_marker.txt"); }));
    uint64_t before = a->status()["entries"];
    a->ask("compact");
    ASSERT_TRUE(eventually([&] { return a->status()["entries"] > before && a->status()["overlay"] == 0; }));
    uint64_t saved = a->status()["entries"];
    ASSERT_TRUE(eventually([&] { return b.status()["entries"] == saved; })) << read_log(log_b);
    EXPECT_NE(read_log(log_b).find("following the owner's save: " + std::to_string(saved) + " entries, replaying since "),
              std::string::npos);

    // The owner dies; the follower takes over at its next check (10 s apart).
    a->kill();
    auto t0 = Clock::now();
    ASSERT_TRUE(eventually([&] { return b.status()["owner"] == 1; })) << read_log(log_b);
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    RecordProperty("takeover_seconds", std::to_string(took));
    std::cout << "follower took over after " << took << " s\n";
    EXPECT_NE(read_log(log_b).find("took over the index from a previous owner"), std::string::npos);
    EXPECT_TRUE(contains(b.search("kiwi_marker"), fx.root + "/src/kiwi_marker.txt"));
}

TEST(EngineProcesses, RestartedOwnerLoadsItsSaveAndCatchesUp) {
    Fixture fx;
    const std::string log = fx.tmp / "owner.log";
    {
        Helper a(fx.args(), log);
        ASSERT_TRUE(eventually([&] { return a.status()["ready"] == 1; })) << read_log(log);
    }
    // Changed while nothing watched.
    fx.tmp.write("tree/src/offline_plum.txt", "p");
    Helper again(fx.args(), log);
    ASSERT_TRUE(eventually([&] { return contains(again.search("offline_plum"), fx.root + "/src/offline_plum.txt"); }))
        << read_log(log);
    EXPECT_NE(read_log(log).find("loaded "), std::string::npos);
    EXPECT_NE(read_log(log).find(" entries, replaying events since "), std::string::npos);
}

TEST(EngineProcesses, RestrictedEngineSkipsGatedFolders) {
    Fixture fx;
    const std::string log = fx.tmp / "restricted.log";
    {
        Helper open_engine(fx.args(), fx.tmp / "open.log");
        ASSERT_TRUE(eventually([&] { return open_engine.status()["ready"] == 1; }));
        EXPECT_EQ(open_engine.status()["whole"], 1u);
        EXPECT_TRUE(contains(open_engine.search("id_secret_key"), fx.home + "/.ssh/id_secret_key"));
    }
    std::vector<std::string> args = {"--dir", fx.tmp / "index-restricted", "--root", fx.root, "--home", fx.home};
    Helper restricted(args, log, {{"KESTRIN_RESTRICT", ""}});
    ASSERT_TRUE(eventually([&] { return restricted.status()["ready"] == 1; })) << read_log(log);
    EXPECT_EQ(restricted.status()["whole"], 0u);
    EXPECT_TRUE(restricted.search("id_secret_key").empty());
    EXPECT_TRUE(contains(restricted.search("notes"), fx.root + "/notes.txt"));
    EXPECT_NE(read_log(log).find("no Full Disk Access: skipping consent-gated folders"), std::string::npos);
    auto skipped = kestrin::fs::read_file(fx.tmp / "index-restricted/skipped");
    ASSERT_TRUE(skipped.ok());
    EXPECT_NE(skipped->find(fx.home + "/.ssh" + std::string(1, '\0')), std::string::npos);
}

// Runs a program (argument vector, no shell) and returns its standard output.
std::string run(std::vector<std::string> args, const std::string& input = "") {
    int out[2], in[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    (void)kestrin::fs::write_full(in[1], input);
    ::close(in[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

TEST(EngineProcesses, CommandLineSearchAndServe) {
    Fixture fx;
    std::string out = run({KESTRIN_CLI, "search", "--index", fx.dir, "--root", fx.root, "--home", fx.home, "notes"});
    EXPECT_NE(out.find("\t" + fx.root + "/notes.txt\n"), std::string::npos) << out;
    // serve answers each query line with hits and an empty line.
    std::string served = run({KESTRIN_CLI, "serve", "--index", fx.dir, "--root", fx.root, "--home", fx.home},
                             "main\nnotes\n");
    // The folders above the root are listed too, so a checkout path holding
    // "main" adds hits of its own: look for each hit in its query's answer.
    size_t first_end = served.find("\n\n");
    ASSERT_NE(first_end, std::string::npos) << served;
    std::string first = served.substr(0, first_end + 1);
    std::string second = served.substr(first_end + 2);
    EXPECT_NE(first.find("\t" + fx.root + "/src/main.cpp\n"), std::string::npos) << served;
    EXPECT_NE(second.find("\t" + fx.root + "/notes.txt\n"), std::string::npos) << served;
    EXPECT_TRUE(second.ends_with("\n\n")) << served;
}

}  // namespace
