// Imported photos and scans: the notice texts, and the path from the
// platform's callback to the card on the main thread.
#include "main/continuity.h"

#include <gtest/gtest.h>

#include "support/wait_for.h"

namespace {

using continuity::Notice;

TEST(ContinuityNotice, TitleAndDetail) {
    const struct {
        std::string path;
        Notice want;
    } cases[] = {
        {"/home/u/Desktop/Photo 2026-05-01 at 09.30.12.jpg",
         {"Photo Saved from iPhone", "Photo 2026-05-01 at 09.30.12.jpg, in Desktop"}},
        {"/home/u/Documents/Scan 2026-05-01 at 09.31.00.pdf",
         {"Scan Saved from iPhone", "Scan 2026-05-01 at 09.31.00.pdf, in Documents"}},
        {"/home/u/Documents/Scan.PDF", {"Photo Saved from iPhone", "Scan.PDF, in Documents"}},
        {"/home/u/.pdf", {"Photo Saved from iPhone", ".pdf, in u"}},
        {"/photo.png", {"Photo Saved from iPhone", "photo.png, in "}},
        {"/home/u/..", {"Photo Saved from iPhone", ", in u"}},
        {"/home/\xff\xfe/caf\xe9.jpg", {"Photo Saved from iPhone", "caf\xef\xbf\xbd.jpg, in \xef\xbf\xbd\xef\xbf\xbd"}},
    };
    for (const auto& c : cases) {
        const Notice got = continuity::notice_for(c.path);
        EXPECT_EQ(got.title, c.want.title) << c.path;
        EXPECT_EQ(got.detail, c.want.detail) << c.path;
    }
}

// Two saved files give two cards in order; a null path gives none.
TEST(ContinuityNotice, CallbackReachesTheCard) {
    std::vector<Notice> shown;
    continuity::on_saved("/dropped/before/set-up.jpg");  // no channel yet: dropped
    continuity::init([&](const std::string& t, const std::string& d) { shown.push_back({t, d}); });
    continuity::on_saved("/home/u/Desktop/a.jpg");
    continuity::on_saved(nullptr);
    continuity::on_saved("/home/u/Desktop/b.pdf");
    ASSERT_TRUE(testing_support::wait_for([&] { return shown.size() >= 2; }));
    EXPECT_EQ(shown, (std::vector<Notice>{{"Photo Saved from iPhone", "a.jpg, in Desktop"},
                                          {"Scan Saved from iPhone", "b.pdf, in Desktop"}}));
}

}  // namespace
