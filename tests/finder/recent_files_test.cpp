// Opening a file marks it in the recently-used list only while the desktop's
// privacy settings keep such a list. A program of its own: the desktop's
// settings schema is set up before anything in the process reads settings.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "finder/places/virtual_listing.h"
#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace finder::places {
namespace {

TEST(RecentFiles, OpenedFilesAreKeptOnlyWhileTheDesktopKeepsThem) {
    testing_support::TempDir dir;
    const std::string schemas = dir.mkdir("schemas");
    dir.write("schemas/privacy.gschema.xml",
              "<schemalist><schema id=\"org.gnome.desktop.privacy\" path=\"/org/gnome/desktop/privacy/\">"
              "<key name=\"remember-recent-files\" type=\"b\"><default>true</default></key></schema></schemalist>");
    QProcess compile;
    compile.start("glib-compile-schemas", {QString::fromStdString(schemas)});
    ASSERT_TRUE(compile.waitForFinished(30000) && compile.exitCode() == 0) << "glib-compile-schemas failed";
    ::setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);

    const std::string a = dir.write("a.txt", "a"), b = dir.write("b.txt", "b");
    const auto listed = [] {
        std::vector<std::string> paths;
        if (auto text = kestrin::fs::read_file(recently_used_file()); text.ok())
            for (const auto& f : read_recently_used(*text))
                paths.push_back(f.path);
        return paths;
    };
    remember_opened(a);
    EXPECT_EQ(listed(), std::vector<std::string>{a});

    GSettings* privacy = g_settings_new("org.gnome.desktop.privacy");
    g_settings_set_boolean(privacy, "remember-recent-files", FALSE);
    remember_opened(b);
    EXPECT_EQ(listed(), std::vector<std::string>{a}) << "kept while the desktop keeps no recent files";

    g_settings_set_boolean(privacy, "remember-recent-files", TRUE);
    remember_opened(b);
    EXPECT_EQ(listed(), (std::vector<std::string>{a, b}));
    g_object_unref(privacy);
}

}  // namespace
}  // namespace finder::places
