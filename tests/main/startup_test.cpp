#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "main/args.h"
#include "main/first_window.h"
#include "main/housekeeping.h"
#include "main/run_sequence.h"
#include "main/urls.h"
#include "settings/global.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

std::string canonical(const std::string& p) {
    char out[PATH_MAX];
    return ::realpath(p.c_str(), out) ? std::string(out) : p;
}

TEST(CommandLine, FirstFolderRule) {
    TempDir dir;
    const std::string real = dir.mkdir("real folder");
    ASSERT_EQ(::symlink(real.c_str(), (dir / "link").c_str()), 0);
    const std::string missing = dir / "missing";
    using Args = std::vector<std::string>;
    const struct {
        const char* name;
        Args args;
        std::optional<std::string> folder;
    } cases[] = {
        {"serial number skipped alone", {"-psn_0_12345", dir / "link"}, canonical(real)},
        {"option skipped with its value", {"-AppleLanguages", "(en)", dir / "link"}, canonical(real)},
        {"first path missing: kept as given", {missing, real}, missing},
        {"lone hyphen at the end", {"-"}, std::nullopt},
        {"option eats the folder after it", {"-x", real}, std::nullopt},
        {"empty argument is positional", {"", real}, std::string()},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startup::first_folder(c.args), c.folder);
    }
    std::string non_utf8 = dir / "caf\xE9";
    EXPECT_EQ(startup::first_folder({non_utf8}), non_utf8) << "bytes stay bytes";
}

TEST(OpenedUrls, DecodingAndHostRule) {
    const struct {
        const char* url;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///tmp/a%20b", "/tmp/a b"}, {"file://localhost/tmp/x", "/tmp/x"},
        {"file:///a+b", "/a+b"},           {"file:///100%", "/100%"},
        {"file:///%zz%4", "/%zz%4"},       {"file:///caf%C3%A9", "/caf\xC3\xA9"},
        {"file:///raw%FF", "/raw\xFF"},    {"file://otherhost/tmp/x", std::nullopt},
        {"file:///a%00b", std::nullopt},   {"file://", std::nullopt},
        {"file:/x", std::nullopt},         {"https://example.org/", std::nullopt},
        {"FILE:///x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(startup::file_url_path(c.url), c.path);
    }
    const std::string odd = "/tmp/a b/%/\xFF\xC3\xA9?#";
    EXPECT_EQ(startup::file_url_path(startup::file_url(odd)), odd);
}

TEST(OpenedUrls, WindowsForABatch) {
    TempDir dir;
    const std::string spaced = canonical(dir.mkdir("with space"));
    const std::string file = canonical(dir.write("with space/notes.txt", "x"));
    const std::string bundle = canonical(dir.mkdir("Thing.app"));
    const std::string gone = canonical(dir.path()) + "/gone";
    auto is_package = [](const std::string& p) { return p.size() > 4 && p.compare(p.size() - 4, 4, ".app") == 0; };
    const auto requests =
        startup::url_requests({startup::file_url(spaced), "https://example.org/", startup::file_url(file),
                               startup::file_url(bundle), startup::file_url(gone), "file://elsewhere" + spaced},
                              is_package);
    const std::string parent = canonical(dir.path());
    const std::vector<startup::OpenRequest> expected = {
        {spaced, std::nullopt}, {spaced, file}, {parent, bundle}, {parent, gone}};
    EXPECT_EQ(requests, expected);
}

// Through a link: an item in a linked folder is selected in the folder
// itself; a link that is the item stays selected where it lies, not where it
// points.
TEST(OpenedUrls, LinksOnTheWay) {
    TempDir dir;
    const std::string docs = canonical(dir.mkdir("Documents"));
    const std::string file = canonical(dir.write("Documents/a.txt", "a"));
    const std::string desk = canonical(dir.mkdir("Desktop"));
    std::filesystem::create_directory_symlink(docs, desk + "/link-to-docs");
    std::filesystem::create_symlink(file, desk + "/a-link.txt");
    auto no_package = [](const std::string&) { return false; };
    const struct {
        std::string path;
        startup::OpenRequest request;
    } cases[] = {
        {desk + "/link-to-docs/a.txt", {docs, file}},
        {desk + "/link-to-docs", {docs, std::nullopt}},
        {desk + "/a-link.txt", {desk, desk + "/a-link.txt"}},
        {desk + "/link-to-docs/gone.txt", {docs, docs + "/gone.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(startup::url_requests({startup::file_url(c.path)}, no_package),
                  std::vector<startup::OpenRequest>{c.request});
    }
}

TEST(FirstWindow, Table) {
    using startup::FirstOpen;
    const struct {
        bool urls, folder, onboarded, quick_open;
        startup::FirstWindowPlan plan;
    } cases[] = {
        {true, false, false, false, {FirstOpen::Urls, true}},
        {true, true, true, false, {FirstOpen::Urls, false}},
        {false, false, false, false, {FirstOpen::OnboardingAlone, false}},
        {false, true, false, false, {FirstOpen::Folder, true}},
        {false, false, true, false, {FirstOpen::NewWindowFolder, false}},
        {false, true, true, false, {FirstOpen::Folder, false}},
        // Started for the launcher: no window takes its focus, unless one was asked for.
        {false, false, true, true, {FirstOpen::Nothing, false}},
        {false, true, true, true, {FirstOpen::Folder, false}},
        {true, false, true, true, {FirstOpen::Urls, false}},
        {false, false, false, true, {FirstOpen::OnboardingAlone, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.urls) + std::to_string(c.folder) + std::to_string(c.onboarded) +
                     std::to_string(c.quick_open));
        EXPECT_EQ(startup::plan_first_window(c.urls, c.folder, c.onboarded, c.quick_open), c.plan);
    }
}

TEST(RunSequence, RunsStepsInTheFixedOrder) {
    startup::RunSequence all;
    std::vector<std::string> order;
    // Provided back to front: the order is the sequence's, not the wiring's.
    for (auto it = startup::kSteps.rbegin(); it != startup::kSteps.rend(); ++it) {
        std::string name(*it);
        ASSERT_TRUE(all.provide(name, [&order, name](startup::StartState&) { order.push_back(name); }));
    }
    startup::StartState state;
    const auto trace = all.run(state);
    EXPECT_EQ(trace, std::vector<std::string>(startup::kSteps.begin(), startup::kSteps.end()));
    EXPECT_EQ(order, trace);

    startup::RunSequence some;
    EXPECT_FALSE(some.provide("no such step", [](startup::StartState&) {}));
    some.provide("first window", [](startup::StartState&) {});
    some.provide("settings", [](startup::StartState&) {});
    EXPECT_EQ(some.run(state), (std::vector<std::string>{"settings", "first window"}));
}

TEST(Housekeeping, PruneKeepsTheNewest) {
    TempDir dir;
    const std::string folder = dir.mkdir("Screenshots");
    for (int i = 0; i < 53; ++i) {
        const std::string path = dir.write("Screenshots/shot-" + std::to_string(i) + ".png", "x");
        struct timespec times[2] = {{1'000'000 + i, 0}, {1'000'000 + i, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    EXPECT_EQ(startup::prune_folder(folder, startup::kScreenshotsKept), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(::access((folder + "/shot-" + std::to_string(i) + ".png").c_str(), F_OK), 0);
    EXPECT_EQ(::access((folder + "/shot-3.png").c_str(), F_OK), 0);
    EXPECT_EQ(startup::prune_folder(dir / "missing", 50), 0);
}

TEST(Housekeeping, DrawablesFollowOnlyLeanDrawing) {
    settings::install(settings::Settings{});
    std::vector<int> applied;
    auto observer = std::make_shared<startup::DrawablesObserver>(settings::current().lean_drawing,
                                                                 [&](int n) { applied.push_back(n); });
    int turns = 0;
    settings::observe([observer, &turns] {
        observer->changed(settings::current().lean_drawing);
        ++turns;
    });
    const bool initial = settings::current().lean_drawing;
    auto wait_for = [](auto done) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    settings::update([](settings::Settings& s) { s.onboarded = !s.onboarded; });
    ASSERT_TRUE(wait_for([&] { return turns == 1; }));
    EXPECT_EQ(applied, std::vector<int>{initial ? 2 : 3}) << "another setting changes nothing";
    settings::update([](settings::Settings& s) { s.lean_drawing = !s.lean_drawing; });
    ASSERT_TRUE(wait_for([&] { return turns == 2; }));
    EXPECT_EQ(applied, (std::vector<int>{initial ? 2 : 3, initial ? 3 : 2}));
}

}  // namespace

TEST(Housekeeping, ScreenshotPruningTakesOnlyUnpinnedCaptures) {
    const struct {
        const char* name;
        bool capture;
    } names[] = {
        {"Screenshot 2026-03-07 at 09.05.07.png", true},       {"Screenshot 2026-03-07 at 09.05.07 (2).png", true},
        {"Screenshot 2026-03-07 at 09.05.07 (13).png", true},  {"Screenshot 2026-03-07 at 09.05.07 (02).png", false},
        {"Screenshot 2026-03-07 at 09.05.07 ().png", false},   {"Screenshot 2026-03-07 at 09.05.07.PNG", false},
        {"Screenshot 2026-3-07 at 09.05.07.png", false},       {"notes.txt", false},
        {"Screenshot 2026-03-07 at 09.05.07.png.part", false},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(startup::capture_name(n.name), n.capture);
    }

    TempDir dir;
    const std::string folder = dir.mkdir("Screenshots");
    auto age = [](const std::string& path, int t) {
        struct timespec times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    std::vector<std::string> shots;
    for (int i = 0; i < 55; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Screenshots/Screenshot 2026-03-07 at 09.%02d.%02d.png", i / 60, i % 60);
        shots.push_back(dir.write(name, "x"));
        age(shots.back(), 1'000'000 + i);
    }
    // Older than every capture, but not captures: they stay and don't count.
    const std::string other = dir.write("Screenshots/holiday.png", "x");
    age(other, 10);
    const std::string sub = dir.mkdir("Screenshots/Screenshot 2026-03-07 at 08.00.00.png");
    age(sub, 10);
    const std::set<std::string> pinned = {shots[1]};
    EXPECT_EQ(startup::prune_captures(folder, startup::kScreenshotsKept, pinned), 4);
    EXPECT_NE(::access(shots[0].c_str(), F_OK), 0);
    EXPECT_EQ(::access(shots[1].c_str(), F_OK), 0) << "a pinned capture stays";
    for (int i = 2; i < 5; ++i)
        EXPECT_NE(::access(shots[i].c_str(), F_OK), 0);
    EXPECT_EQ(::access(shots[5].c_str(), F_OK), 0);
    EXPECT_EQ(::access(other.c_str(), F_OK), 0);
    EXPECT_EQ(::access(sub.c_str(), F_OK), 0);
    EXPECT_EQ(startup::prune_captures(dir / "missing", 50, {}), 0);
}
