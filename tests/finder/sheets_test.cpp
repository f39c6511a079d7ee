// The confirmation sheets' texts and the names their buttons rename to.

#include "finder/sheets.h"

#include <gtest/gtest.h>

namespace finder::sheets {
namespace {

TEST(SheetTexts, DeleteTitleNamesOneItemOrCountsThem) {
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::string title;
    } cases[] = {
        {"one file", {"/d/a.txt"}, "Are you sure you want to delete \u201ca.txt\u201d?"},
        {"three", {"/d/a", "/d/b", "/d/c"}, "Are you sure you want to delete these 3 items?"},
        {"none", {}, "Are you sure you want to delete these 0 items?"},
        {"root has no name", {"/"}, "Are you sure you want to delete \u201c\u201d?"},
        {"invalid UTF-8 replaced", {"/d/x\xff"}, "Are you sure you want to delete \u201cx\ufffd\u201d?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delete_title(c.paths), c.title);
    }
    EXPECT_EQ(empty_title("Rubbish"), "Are you sure you want to permanently erase the items in the Rubbish?");
}

TEST(SheetTexts, ExtensionQuestionAndItsButtons) {
    const struct {
        const char* path;
        const char* typed;
        const char* title_tail;  // after "… change the extension "
        const char* keep;
        const char* use;
        const char* kept;
    } cases[] = {
        {"/d/a.txt", "a.md", "from \u201c.txt\u201d to \u201c.md\u201d?", "Keep .txt", "Use .md", "a.txt"},
        {"/d/a.txt", "a", "from \u201c.txt\u201d to \u201c(none)\u201d?", "Keep .txt", "Remove", "a.txt"},
        {"/d/notes", "notes.txt", "from \u201c\u201d to \u201c.txt\u201d?", "Keep ", "Use .txt", "notes"},
        {"/d/.profile", ".profile.bak", "from \u201c\u201d to \u201c.bak\u201d?", "Keep ", "Use .bak", ".profile"},
        {"/d/report.", "report.pdf", "from \u201c.\u201d to \u201c.pdf\u201d?", "Keep .", "Use .pdf", "report."},
        {"/d/report.txt", "summary.md", "from \u201c.txt\u201d to \u201c.md\u201d?", "Keep .txt", "Use .md",
         "summary.txt"},
        {"/d/a.zip", "archive.tar.gz", "from \u201c.zip\u201d to \u201c.gz\u201d?", "Keep .zip", "Use .gz",
         "archive.tar.zip"},
        {"/d/..", "x.md", "from \u201c\u201d to \u201c.md\u201d?", "Keep ", "Use .md", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " -> " + c.typed);
        EXPECT_EQ(change_extension_title(c.path, c.typed),
                  std::string("Are you sure you want to change the extension ") + c.title_tail);
        EXPECT_EQ(keep_label(c.path), c.keep);
        EXPECT_EQ(use_label(c.typed), c.use);
        EXPECT_EQ(kept_extension_name(c.path, c.typed), c.kept);
    }
}

}  // namespace
}  // namespace finder::sheets
