// Folder lookup in folder_views compares paths component by component.
#include <gtest/gtest.h>

#include "settings/settings.h"

namespace settings {
namespace {

TEST(SamePath, ComparesComponents) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/home/a/Documents", "/home/a/Documents", true},
        {"/home/a/Documents", "/home/a/Documents/", true},
        {"/home/a/Documents", "/home/a//Documents", true},
        {"/home/a/Documents", "/home/./a/Documents/.", true},
        {"/home/a/Documents", "//home/a/Documents", true},
        {"/home/a/Documents", "/home/a/documents", false},
        {"/home/a/Documents", "/home/b/../a/Documents", false},
        {"/home/a", "home/a", false},
        {"./a", "a", false},
        {"./a", "././a", true},
        {"a/./b", "a/b", true},
        {"/", "//", true},
        {"", "", true},
        {"/a\xFF", "/a\xFF/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(same_path(c.a, c.b), c.same);
        EXPECT_EQ(same_path(c.b, c.a), c.same);
        EXPECT_EQ(path_key(c.a) == path_key(c.b), c.same) << path_key(c.a) << " vs " << path_key(c.b);
    }
}

TEST(ViewFor, FindsTheFolderOrFallsBackToTheDefault) {
    Settings s;
    s.default_view.view = ViewKind::Gallery;
    EXPECT_EQ(s.view_for("/home/a/Documents"), s.default_view);

    FolderView icons;
    icons.view = ViewKind::Icons;
    const char* stored_under[] = {"/home/a/Documents", "/home/a/Documents/", "/home/a//Documents"};
    for (const char* key : stored_under) {
        SCOPED_TRACE(key);
        s.folder_views.clear();
        s.folder_views[key] = icons;
        s.folder_views["/home/a"] = FolderView{};
        EXPECT_EQ(s.view_for("/home/a/Documents"), icons);
    }
    s.folder_views.clear();
    s.folder_views["/home/a/documents"] = icons;
    EXPECT_EQ(s.view_for("/home/a/Documents"), s.default_view);
}

}  // namespace
}  // namespace settings
