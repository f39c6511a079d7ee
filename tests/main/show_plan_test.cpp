// What FileManager1 requests open, on a stand-in file system: paths in normal
// form, one window per folder with its items, the cap, refused long paths,
// and missing folders shown as their nearest existing ancestor.
#include "main/show_plan.h"

#include <gtest/gtest.h>

#include <map>

namespace takeover {
namespace {

using Uris = std::vector<std::string>;

// Folders: /, /home, /home/ana, /home/ana/docs; files: /home/ana/docs/a.txt, b.txt.
Kind stand_in(const std::string& path) {
    static const std::map<std::string, Kind> known = {
        {"/", Kind::Folder},
        {"/home", Kind::Folder},
        {"/home/ana", Kind::Folder},
        {"/home/ana/docs", Kind::Folder},
        {"/home/ana/docs/a.txt", Kind::Other},
        {"/home/ana/docs/b.txt", Kind::Other},
    };
    auto it = known.find(path);
    return it == known.end() ? Kind::Missing : it->second;
}

TEST(ShowPlan, PathsInNormalForm) {
    const struct {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"/", "/"},       {"//", "/"},          {"/a//b/", "/a/b"}, {"/a/./b/.", "/a/b"},
        {"/a/../b", "/b"}, {"/../../a", "/a"}, {"a/b", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normal_path(c.in), c.out) << c.in;

    EXPECT_EQ(request_path("file:///a%20b/c").path, "/a b/c");
    EXPECT_EQ(request_path("file://localhost/x/").path, "/x");
    EXPECT_EQ(request_path("/plain//path").path, "/plain/path");
    for (const char* other : {"sftp://host/x", "file://elsewhere/x", "file:///no%00where", "relative", ""})
        EXPECT_EQ(request_path(other).path, std::nullopt) << other;
    const std::string at_max = "/" + std::string(kMaxPath - 1, 'a');
    EXPECT_EQ(request_path(at_max).path, at_max);
    const RequestPath over = request_path("file://" + at_max + "b");
    EXPECT_EQ(over.path, std::nullopt);
    EXPECT_TRUE(over.too_long);
}

TEST(ShowPlan, OneWindowPerFolderWithinTheCap) {
    const struct {
        const char* label;
        bool folders;  // ShowFolders, else ShowItems
        Uris uris;
        std::size_t cap;
        Plan plan;
    } cases[] = {
        {"items of one folder share a window",
         false,
         {"file:///home/ana/docs/a.txt", "/home/ana/docs/b.txt", "file:///home/ana/docs//a.txt", "file:///home/ana"},
         10,
         {{{"/home/ana/docs", {"/home/ana/docs/a.txt", "/home/ana/docs/b.txt"}}, {"/home", {"/home/ana"}}}, 0, 0}},
        {"the root alone opens the root", false, {"file:///"}, 10, {{{"/", {}}}, 0, 0}},
        {"an item of a missing folder: its nearest existing ancestor, nothing selected",
         false,
         {"file:///home/ana/gone/deeper/x", "file:///home/ana/gone/deeper/y"},
         10,
         {{{"/home/ana", {}}}, 0, 0}},
        {"past the cap items are left out",
         false,
         {"file:///home", "file:///home/ana", "file:///home/ana/docs", "file:///home/ana/docs/a.txt", "/home/x"},
         2,
         {{{"/", {"/home"}}, {"/home", {"/home/ana", "/home/x"}}}, 2, 0}},
        {"folders, files in their folder's window, missing ones at their nearest folder",
         true,
         {"file:///home/ana/docs", "file:///home/ana/docs/a.txt", "file:///home/gone/x", "file:///home/ana/docs/"},
         10,
         {{{"/home/ana/docs", {"/home/ana/docs/a.txt"}}, {"/home", {}}}, 0, 0}},
        {"past the cap only files of shown folders",
         true,
         {"file:///home/ana/docs", "file:///home", "file:///home/ana", "file:///home/ana/docs/b.txt"},
         2,
         {{{"/home/ana/docs", {"/home/ana/docs/b.txt"}}, {"/home", {}}}, 1, 0}},
        {"long paths are counted, not shown",
         true,
         {"file:///" + std::string(kMaxPath + 1, 'x'), "file:///home"},
         10,
         {{{"/home", {}}}, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan = c.folders ? plan_folders(c.uris, stand_in, c.cap) : plan_items(c.uris, stand_in, c.cap);
        EXPECT_EQ(plan, c.plan);
    }
}

TEST(ShowPlan, GetInfoTargetsAreDistinctAndCapped) {
    const Targets t = plan_properties(
        {"file:///a", "/a", "file:///b", "http://x/", "file:///c", "file:///d", "file:///" + std::string(5000, 'x')},
        3);
    EXPECT_EQ(t.paths, (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(t.left_out, 1u);
    EXPECT_EQ(t.too_long, 1u);
}

}  // namespace
}  // namespace takeover
