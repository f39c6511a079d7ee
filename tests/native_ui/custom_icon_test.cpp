// Custom icons through GVfs metadata. The flow runs against a stand-in `gio`
// put first on PATH (it keeps the key in files), and once against the real
// gio when the GVfs metadata daemon can take writes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "icons/tl_images.h"
#include "kestrin/fs.h"
#include "macos/custom_icon_ui.h"
#include "native/desktop_entry.h"
#include "native/tl_custom_icon.h"
#include "native/tl_text.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

constexpr const char* kNoImage = "There's no image on the clipboard to use as the icon.";
constexpr const char* kNotChanged = "The icon couldn't be changed.";

// Keeps the key per path in $FAKE_GIO_DB/<md5 of the path>; logs each call.
constexpr const char* kFakeGio = R"sh(#!/bin/sh
db="$FAKE_GIO_DB"
echo "$1" >> "$db/calls"
[ -e "$db/fail" ] && exit 1
key() { printf %s "$1" | md5sum | cut -c1-32; }
case "$1" in
set)
    if [ "$2" = "-t" ]; then [ "$3 $4 $6" = "unset -- metadata::custom-icon" ] || exit 2
        rm -f "$db/$(key "$5")"; exit 0; fi
    [ "$2 $4" = "-- metadata::custom-icon" ] || exit 2
    printf %s "$5" > "$db/$(key "$3")"; exit 0 ;;
info)
    [ "$2 $3 $4" = "-a metadata::custom-icon --" ] || exit 2
    [ -e "$5" ] || exit 1
    echo "uri: file://$5"; echo "attributes:"
    [ -f "$db/$(key "$5")" ] && printf '  metadata::custom-icon: %s\n' "$(cat "$db/$(key "$5")")"
    exit 0 ;;
esac
exit 2
)sh";

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        n += l == line;
    return n;
}

using ScopedEnv = testing_support::EnvGuard;

std::string data_home() {
    const char* xdg = ::getenv("XDG_DATA_HOME");
    return xdg && *xdg == '/' ? xdg : std::string(::getenv("HOME")) + "/.local/share";
}

QImage solid(QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(CustomIcon, ArgumentVectors) {
    const std::string odd = "-n \xE9t\xE9 dir";  // leading dash, Latin-1 bytes
    EXPECT_EQ(tl_internal::gio_set_icon_argv("/usr/bin/gio", odd, "file:///i/a.png"),
              (std::vector<std::string>{"/usr/bin/gio", "set", "--", odd, "metadata::custom-icon", "file:///i/a.png"}));
    EXPECT_EQ(tl_internal::gio_unset_icon_argv("/usr/bin/gio", odd),
              (std::vector<std::string>{"/usr/bin/gio", "set", "-t", "unset", "--", odd, "metadata::custom-icon"}));
    EXPECT_EQ(tl_internal::gio_read_icon_argv("/usr/bin/gio", odd),
              (std::vector<std::string>{"/usr/bin/gio", "info", "-a", "metadata::custom-icon", "--", odd}));
}

TEST(CustomIcon, ParsesGioInfo) {
    const struct {
        const char* name;
        std::string output;
        std::optional<std::string> image;
    } cases[] = {
        {"file uri", "uri: file:///x\nattributes:\n  metadata::custom-icon: file:///home/u/My%20Icon.png\n",
         "/home/u/My Icon.png"},
        {"localhost uri", "attributes:\n  metadata::custom-icon: file://localhost/i.png\n", "/i.png"},
        {"escaped bytes", "attributes:\n  metadata::custom-icon: /home/u/caf\\xe9.png\n", "/home/u/caf\xe9.png"},
        {"not set", "uri: file:///x\nattributes:\n", std::nullopt},
        {"remote uri", "attributes:\n  metadata::custom-icon: https://example.org/i.png\n", std::nullopt},
        {"other host", "attributes:\n  metadata::custom-icon: file://host/i.png\n", std::nullopt},
        {"nul byte", "attributes:\n  metadata::custom-icon: file:///a%00b.png\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tl_internal::parse_custom_icon(c.output), c.image);
    }
}

class CustomIconFlow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bin = tmp_.mkdir("bin");
        tmp_.write("bin/gio", kFakeGio);
        ::chmod((bin + "/gio").c_str(), 0755);
        db_ = tmp_.mkdir("db");
        path_.emplace("PATH", bin + ":" + std::string(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"));
        db_env_.emplace("FAKE_GIO_DB", db_);
        ASSERT_TRUE(kestrin::fs::make_dirs(data_home() + "/gvfs-metadata").ok());
        data_.emplace("TOLVANE_SETTINGS", tmp_ / "data");
    }

    int calls(const std::string& verb) const { return count_lines(read_all(db_ + "/calls"), verb); }

    TempDir tmp_;
    std::string db_;
    std::optional<ScopedEnv> path_, db_env_, data_;
};

TEST_F(CustomIconFlow, PasteShowsAndRemoveClears) {
    const std::string folder = tmp_.mkdir("Some Folder \xE9");
    QGuiApplication::clipboard()->setImage(solid(Qt::red));

    EXPECT_EQ(macos::set_icon(folder, false), std::nullopt);
    // The PNG lies in the data folder under its digest, private.
    auto image = tl_internal::custom_icon(folder);
    ASSERT_TRUE(image.has_value());
    const std::string png = read_all(*image);
    const std::string digest =
        QCryptographicHash::hash(QByteArray::fromStdString(png), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_EQ(*image, tmp_ / ("data/Icons/" + digest + ".png"));
    struct stat st;
    ASSERT_EQ(::stat(image->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((tmp_ / "data/Icons").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The file icon is the pasted image.
    uint8_t* px = tl_file_icon(folder.c_str(), 16);
    ASSERT_NE(px, nullptr);
    const uint8_t* centre = px + (8 * 16 + 8) * 4;  // blue, green, red, alpha
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(centre[3], 255);
    ::free(px);

    EXPECT_EQ(macos::set_icon(folder, true), std::nullopt);
    EXPECT_EQ(tl_internal::custom_icon(folder), std::nullopt);
    px = tl_file_icon(folder.c_str(), 16);
    if (px) {
        const uint8_t* c = px + (8 * 16 + 8) * 4;
        EXPECT_FALSE(c[0] == 0 && c[1] == 0 && c[2] == 255 && c[3] == 255);  // no longer the red image
        ::free(px);
    }
}

TEST_F(CustomIconFlow, ReadsAreCachedUntilTheItemChanges) {
    const std::string file = tmp_.write("doc.txt", "x");
    const std::string stored = tmp_.write("elsewhere.png", "png");
    ASSERT_TRUE(tl_internal::write_custom_icon(file, stored));  // as another program would
    EXPECT_EQ(tl_internal::custom_icon(file), stored);
    EXPECT_EQ(tl_internal::custom_icon(file), stored);
    EXPECT_EQ(calls("info"), 1);

    struct utimbuf later {
        1'000'000, 1'000'000
    };
    ASSERT_EQ(::utime(file.c_str(), &later), 0);
    EXPECT_EQ(tl_internal::custom_icon(file), stored);
    EXPECT_EQ(calls("info"), 2);

    // A stored image that is gone is no icon.
    std::filesystem::remove(stored);
    EXPECT_EQ(tl_internal::custom_icon(file), std::nullopt);
}

TEST_F(CustomIconFlow, FailuresAreReported) {
    const std::string file = tmp_.write("a.txt", "x");
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(macos::set_icon(file, false), kNoImage);
    EXPECT_EQ(calls("set"), 0);

    QGuiApplication::clipboard()->setImage(solid(Qt::blue));
    tmp_.write("db/fail");
    EXPECT_EQ(macos::set_icon(file, false), kNotChanged);
    EXPECT_EQ(macos::set_icon(file, true), kNotChanged);
    EXPECT_EQ(macos::set_icon(std::string("/a\0b", 4), false), "bad path");

    // No gio at all: not changed, never a success.
    ScopedEnv no_gio("PATH", tmp_ / "nowhere");
    EXPECT_EQ(macos::set_icon(file, true), kNotChanged);
}

TEST(CustomIconGvfs, RealGioRoundTrip) {
    auto gio = desktop_entry::find_program("gio");
    if (!gio)
        GTEST_SKIP() << "gio (libglib2.0-bin) isn't installed";
    TempDir tmp;
    const std::string file = tmp.write("a.txt", "x");
    const std::string image = tmp.write("i.png", "png");
    ScopedEnv data("TOLVANE_SETTINGS", tmp / "data");
    const bool wrote = tl_internal::write_custom_icon(file, image);
    if (!wrote) {
        // Without the metadata daemon gio refuses the key: the change must be
        // reported as failed.
        QGuiApplication::clipboard()->setImage(solid(Qt::green));
        EXPECT_EQ(macos::set_icon(file, false), kNotChanged);
        GTEST_SKIP() << "GVfs metadata can't be written here (gvfsd-metadata from the gvfs package is missing "
                        "or no session bus runs); checked that the failure is reported";
    }
    EXPECT_EQ(tl_internal::custom_icon(file), image);
    EXPECT_TRUE(tl_internal::write_custom_icon(file, std::nullopt));
    EXPECT_EQ(tl_internal::custom_icon(file), std::nullopt);
}

}  // namespace
