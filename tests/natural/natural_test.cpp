#include "natural/natural.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace natural {
namespace {

using namespace std::literals;
using std::chrono::hours;
using std::chrono::January;
using std::chrono::March;
using std::chrono::milliseconds;
using std::chrono::November;
using std::chrono::seconds;
using std::chrono::September;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::system_clock;

const std::string kPhoto = "ext:jpg,jpeg,heic,heif,png,gif,webp,tif,tiff,dng,raw,cr2,cr3,nef,arw";

Now at(sys_days day, seconds utc_time, std::string zone) {
    return Now{system_clock::time_point{sys_seconds{day} + utc_time}, std::move(zone)};
}

// Sunday, March 15, 2026, 10:00 in Berlin (09:00 UTC).
Now sunday() {
    return at(2026y / March / 15, hours{9}, "Europe/Berlin");
}

struct Case {
    std::string text;
    std::optional<Plain> want;
};

void check(const std::vector<Case>& cases, const Now& now) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = translate_at(c.text, now);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? got->query : "");
        if (got) {
            EXPECT_EQ(got->query, c.want->query);
            EXPECT_EQ(got->said, c.want->said);
            EXPECT_EQ(got->order, c.want->order);
        }
    }
}

TEST(Translate, WorkedExamples) {
    check(
        {
            {"huge videos from last month in downloads",
             Plain{"size:>1gb type:video mtime:<30d in:~/Downloads",
                   "Huge videos in Downloads · changed in the last month", 0}},
            {"tax pdfs 2023", Plain{"tax 2023 ext:pdf", "PDFs named \u201ctax 2023\u201d", 2}},
            {"photos of cats", Plain{"cats " + kPhoto, "Photos named \u201ccats\u201d", 2}},
            {"pdfs", Plain{"ext:pdf", "PDFs", 2}},
            {"big", Plain{"size:>100mb", "Big files", 1}},
            {"small", Plain{"size:<1mb", "Small files", 2}},
            {"in documents", Plain{"in:~/Documents", "Files in Documents", 2}},
            {"documents report", Plain{"report type:doc", "Documents named \u201creport\u201d", 2}},
            {"files older than a year",
             Plain{"than year mtime:>365d", "Files named \u201cthan year\u201d · changed over a year old", 0}},
            {"new york photos",
             Plain{"york mtime:<14d " + kPhoto, "Photos named \u201cyork\u201d · changed lately", 0}},
            {"my desktop", Plain{"in:~/Desktop", "Files on the Desktop", 2}},
            {"photos videos", Plain{"videos " + kPhoto, "Photos named \u201cvideos\u201d", 2}},
            {"big huge files", Plain{"size:>100mb", "Big files", 1}},
            {"Big PDFs, (in) my Music!", Plain{"size:>100mb ext:pdf in:~/Music", "Big pdfs in Music", 1}},
            {"music in music", Plain{"type:audio in:~/Music", "Music in Music", 2}},
            {"screenshots", Plain{"ext:png,jpg,heic screenshot", "Screenshots", 2}},
            {"last 3 days", Plain{"mtime:<3d", "Files · changed in the last 3 days", 0}},
            {"past 007 weeks", Plain{"mtime:<7w", "Files · changed in the last 7 weeks", 0}},
            {"last 1 hours pdf", Plain{"mtime:<1h ext:pdf", "PDFs · changed in the last 1 hours", 0}},
            {"past 2 monthss", Plain{"mtime:<2mo", "Files · changed in the last 2 months", 0}},
            {"giant folders last year",
             Plain{"size:>1gb kind:dir mtime:<365d", "Huge folders · changed in the last year", 0}},
        },
        sunday());
}

// Place words search the folders user-dirs.dirs names, written from "~" when
// they lie in the home folder; "movies" and "videos" both mean the Videos folder.
TEST(Translate, PlacesAreTheUsersFolders) {
    const Folders german{"/home/anna/",
                         {{"DOWNLOAD", "/home/anna/Downloads"},
                          {"VIDEOS", "/home/anna/Videos"},
                          {"DESKTOP", "/home/anna/Schreibtisch"},
                          {"DOCUMENTS", "/home/anna"},
                          {"PICTURES", "/srv/fotos/anna"},
                          {"MUSIC", "/home/anna/Meine Musik"},
                          {"TEMPLATES", "/home/anna/Vorlagen"}}};
    const Folders none{"/home/anna", {}};
    const struct {
        std::string text;
        const Folders* folders;
        std::string query, said;
    } cases[] = {
        {"pdfs in downloads", &german, "ext:pdf in:~/Downloads", "PDFs in Downloads"},
        {"in my movies", &german, "in:~/Videos", "Files in Videos"},
        {"clips in videos", &german, "type:video in:~/Videos", "Videos in Videos"},
        {"big files on the desktop", &german, "size:>100mb in:~/Schreibtisch", "Big files on the Desktop"},
        {"in documents", &german, "in:~", "Files in Documents"},
        {"in pictures", &german, "in:/srv/fotos/anna", "Files in Pictures"},
        {"songs in music", &german, "type:audio in:\"~/Meine Musik\"", "Music in Music"},
        {"in movies", &none, "in:~/Videos", "Files in Videos"},
        {"in downloads", &none, "in:~/Downloads", "Files in Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = translate_at(c.text, sunday(), *c.folders);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->query, c.query);
        EXPECT_EQ(got->said, c.said);
    }
}

TEST(Translate, RefusalsAndPlainNameSearches) {
    check(
        {
            {"", std::nullopt},
            {"   \t ", std::nullopt},
            {"?!... --", std::nullopt},
            {"report", std::nullopt},
            {"quarterly report", std::nullopt},
            {"photos", std::nullopt},
            {"documents", std::nullopt},
            {"desktop", std::nullopt},
            {"march", std::nullopt},
            {"last three days", std::nullopt},
            {"last 3 apples", std::nullopt},
            {"last 4294967296 days", std::nullopt},
            {"kind:pdf", std::nullopt},
            {"~/Documents/x", std::nullopt},
            {"pdfs *", std::nullopt},
            {"!notes pdfs", std::nullopt},
            {"  'exact pdfs", std::nullopt},
            {".hidden pdfs", std::nullopt},
            {"^start pdfs", std::nullopt},
        },
        sunday());
    // A huge text is read word by word without trouble.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "report ";
    EXPECT_EQ(translate_at(many, sunday()), std::nullopt);
    auto big = translate_at(many + "pdfs", sunday());
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->order, 2);
    EXPECT_TRUE(big->query.ends_with("report ext:pdf"));
}

TEST(Translate, TimePhrasesCountFromLocalMidnights) {
    // Today began 10 hours ago; Monday March 9 began 6 days before that, March 1 14 days,
    // January 1 73 days, all in winter time; April 1, 2025 began 348 days and 11 hours ago.
    check(
        {
            {"today", Plain{"mtime:<36000s", "Files · changed today", 0}},
            {"today yesterday", Plain{"mtime:<36000s", "Files · changed today", 0}},
            {"yesterday pdfs", Plain{"mtime:36000s..122400s ext:pdf", "PDFs · changed yesterday", 0}},
            {"this week", Plain{"mtime:<554400s", "Files · changed this week", 0}},
            {"this month", Plain{"mtime:<1245600s", "Files · changed this month", 0}},
            {"photos this year", Plain{kPhoto + " mtime:<6343200s", "Photos · changed this year", 0}},
            {"this thing", std::nullopt},
            {"in march", Plain{"mtime:1s..1245600s", "Files · changed in March", 0}},
            {"from february", Plain{"mtime:1245600s..3664800s", "Files · changed in February", 0}},
            {"during december", Plain{"mtime:6343200s..9021600s", "Files · changed in December", 0}},
            {"since april", Plain{"mtime:27514800s..30106800s", "Files · changed in April", 0}},
        },
        sunday());
}

TEST(Translate, DaylightSavingChangesInTheZone) {
    // Berlin moved from 02:00 to 03:00 this morning: 12:00 is 11 hours after midnight.
    check({{"today", Plain{"mtime:<39600s", "Files · changed today", 0}}},
          at(2026y / March / 29, hours{10}, "Europe/Berlin"));
    // The same instant read in a fixed-offset zone.
    check({{"today", Plain{"mtime:<36000s", "Files · changed today", 0}}},
          at(2026y / March / 29, hours{10}, "offset:0"));
}

TEST(AgeSince, MidnightsInGapsOverlapsAndTheFuture) {
    // Santiago skips 00:00-01:00 on September 6, 2026.
    EXPECT_EQ(age_since(2026y / September / 6, at(2026y / September / 6, hours{12}, "America/Santiago")), 1);
    // Havana repeats 00:00-01:00 on November 1, 2026; the first midnight is 04:00 UTC.
    EXPECT_EQ(age_since(2026y / November / 1, at(2026y / November / 1, hours{6}, "America/Havana")), 7200);
    // A midnight after now, and one a split second before now.
    EXPECT_EQ(age_since(2026y / March / 16, sunday()), 1);
    const Now just_after{system_clock::time_point{sys_seconds{sys_days{2026y / March / 15}} + milliseconds{1500}},
                         "UTC"};
    EXPECT_EQ(age_since(2026y / March / 15, just_after), 1);
    const Now later{just_after.at + seconds{10}, "UTC"};
    EXPECT_EQ(age_since(2026y / March / 15, later), 11);
    EXPECT_EQ(age_since(2026y / March / 14, sunday()), 86400 + 36000);
}

TEST(Translate, MonthsAtTheYearEnd) {
    // On January 10, 2027, "in december" is December 2026, which ended nine days ago.
    const Now jan = at(2027y / January / 10, hours{0}, "UTC");
    check({{"in december", Plain{"mtime:777600s..3456000s", "Files · changed in December", 0}},
           {"in january", Plain{"mtime:1s..777600s", "Files · changed in January", 0}}},
          jan);
}

}  // namespace
}  // namespace natural
