// The keyboard layouts' languages from a private X server whose layouts are
// set with setxkbmap, and the keeping of the list for worker threads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QStandardPaths>
#include <future>
#include <string>
#include <vector>

#include "macos/language.h"
#include "support/x_server.h"

namespace {

using testing_support::XServer;
using Codes = std::vector<std::string>;

Codes on_worker() {
    return std::async(std::launch::async, [] { return macos::mac_languages(); }).get();
}

void set_layouts(const QString& layouts, const QString& variants) {
    XServer::run("setxkbmap", {"-layout", layouts, "-variant", variants});
}

TEST(KeyboardLanguages, LayoutsAfterThePreferredLanguages) {
    if (!XServer::shared().running())
        GTEST_SKIP() << XServer::shared().why();
    if (QStandardPaths::findExecutable("setxkbmap").isEmpty())
        GTEST_SKIP() << "needs setxkbmap";
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "en_GB.UTF-8", 1);

    set_layouts("gb,de,ru", ",,phonetic");
    // Before any call on the main thread a worker gets the preferred languages.
    EXPECT_EQ(on_worker(), (Codes{"en-GB"}));

    struct Case {
        const char* layouts;
        const char* variants;
        Codes codes;
    };
    const Case cases[] = {
        // 639-2 codes become two-letter ones; a repeat is left out.
        {"gb,de,ru", ",,phonetic", {"en-GB", "en", "de", "ru"}},
        {"us,fr,us", ",,intl", {"en-GB", "en", "fr"}},
        // A variant that names its own language: Latin-script Serbian is
        // still Serbian; Swiss German's layout is "ch".
        {"ch,rs", ",latin", {"en-GB", "de", "sr"}},
        {"cz", "", {"en-GB", "cs"}},
    };
    for (const Case& c : cases) {
        set_layouts(c.layouts, c.variants);
        EXPECT_EQ(macos::mac_languages(), c.codes) << c.layouts;
        // Workers see the list of the main thread's last call.
        EXPECT_EQ(on_worker(), c.codes) << c.layouts;
    }
    set_layouts("de", "");
    EXPECT_EQ(on_worker(), (Codes{"en-GB", "cs"})) << "a worker doesn't ask the X server";
    EXPECT_EQ(macos::mac_languages(), (Codes{"en-GB", "de"}));
}

}  // namespace
