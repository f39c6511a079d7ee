#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <string>
#include <vector>

#include "macos/clipboard_files_ui.h"
#include "native/tl_files.h"

namespace {

// The pasted paths as the application reads them, '\n'-joined.
std::string pasted() {
    const std::vector<std::string> paths = macos::pasted_files();
    if (paths.empty())
        return "<none>";
    std::string out;
    for (const std::string& p : paths)
        out += (out.empty() ? "" : "\n") + p;
    return out;
}

TEST(ClipboardFiles, RoundTripKeepsBytes) {
    const char* paths[] = {"/home/u/a b.txt", "/home/u/caf\xe9", "/x/100%"};
    tl_copy_files(paths, 3);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data("text/uri-list").toStdString(),
              "file:///home/u/a%20b.txt\r\nfile:///home/u/caf%E9\r\nfile:///x/100%25\r\n");
    EXPECT_EQ(data->data("x-special/gnome-copied-files").toStdString(),
              "copy\nfile:///home/u/a%20b.txt\nfile:///home/u/caf%E9\nfile:///x/100%25");
    EXPECT_EQ(pasted(), "/home/u/a b.txt\n/home/u/caf\xe9\n/x/100%");
    tl_copy_files(nullptr, 0);
    EXPECT_EQ(pasted(), "<none>");
}

TEST(ClipboardFiles, OnlyLocalFilesAreTaken) {
    auto* data = new QMimeData;
    data->setData("text/uri-list",
                  "# comment\r\nhttps://example.org/x\r\nfile://otherhost/etc/passwd\r\n"
                  "file://localhost/tmp/ok\r\nfile:///tmp/nul%00byte\r\n");
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_EQ(pasted(), "/tmp/ok");
    auto* gnome = new QMimeData;
    gnome->setData("x-special/gnome-copied-files", "cut\nfile:///tmp/a\nfile:///tmp/b");
    QGuiApplication::clipboard()->setMimeData(gnome);
    EXPECT_EQ(pasted(), "/tmp/a\n/tmp/b");
}

// Cut files go on the clipboard in the forms GNOME and KDE file managers read
// as cut; pasting tells cut from copied, whoever put them there.
TEST(ClipboardFiles, CutFilesAreMarkedAsCut) {
    const char* paths[] = {"/home/u/a.txt"};
    tl_cut_files(paths, 1);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data("x-special/gnome-copied-files").toStdString(), "cut\nfile:///home/u/a.txt");
    EXPECT_EQ(data->data("application/x-kde-cutselection").toStdString(), "1");
    EXPECT_EQ(pasted(), "/home/u/a.txt");
    EXPECT_EQ(tl_pasted_files_cut(), 1);
    tl_copy_files(paths, 1);
    EXPECT_EQ(tl_pasted_files_cut(), 0);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("application/x-kde-cutselection"));

    const struct {
        const char* format;
        QByteArray bytes;
        int cut;
    } others[] = {
        {"x-special/gnome-copied-files", "cut\nfile:///tmp/a", 1},
        {"x-special/gnome-copied-files", "copy\nfile:///tmp/a", 0},
        {"x-special/gnome-copied-files", "cutting\nfile:///tmp/a", 0},
        {"application/x-kde-cutselection", "1", 1},
        {"application/x-kde-cutselection", "0", 0},
    };
    for (const auto& o : others) {
        auto* other = new QMimeData;
        other->setData("text/uri-list", "file:///tmp/a\r\n");
        other->setData(o.format, o.bytes);
        QGuiApplication::clipboard()->setMimeData(other);
        EXPECT_EQ(tl_pasted_files_cut(), o.cut) << o.format << " " << o.bytes.toStdString();
    }
    macos::cut_files({"/x/y"});
    EXPECT_TRUE(macos::pasted_files_cut());
    EXPECT_EQ(macos::pasted_files(), std::vector<std::string>{"/x/y"});
}

// Any byte but NUL can be in a name: each copied path comes back whole, a
// line feed or carriage return in it included.
TEST(ClipboardFiles, NamesWithLineBreaksComeBackWhole) {
    const std::vector<std::string> paths = {"/home/u/new\nline.txt", "/home/u/cr\r", "/home/u/-rf",
                                            "/home/u/ tab\there ", "/home/u/caf\xe9 %20#?.txt"};
    for (bool cut : {false, true}) {
        cut ? macos::cut_files(paths) : macos::copy_files(paths);
        EXPECT_EQ(macos::pasted_files(), paths) << (cut ? "cut" : "copied");
    }
}

TEST(ClipboardFiles, TypedCallsSkipPathsWithNul) {
    macos::copy_files({"/a", std::string("/b\0c", 4), "/d"});
    std::vector<std::string> expected = {"/a", "/d"};
    EXPECT_EQ(macos::pasted_files(), expected);
}

}  // namespace
