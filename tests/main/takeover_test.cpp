// Folder-window takeover without a bus: what each FileManager1 request opens,
// and the default folder viewer switched and given back through xdg-mime in
// the test's private XDG folders.
#include "main/takeover.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "main/urls.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

struct Opened {
    std::string folder;
    std::vector<std::string> items;
    bool operator==(const Opened&) const = default;
};

struct Recorder {
    std::vector<Opened> opened;
    std::vector<std::vector<std::string>> info;
    takeover::Actions actions() {
        takeover::Actions a;
        a.open_window = [this](const std::string& f, const std::vector<std::string>& i) { opened.push_back({f, i}); };
        a.show_info = [this](const std::vector<std::string>& p) { info.push_back(p); };
        return a;
    }
};

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

QString url(const std::string& path) {
    return QString::fromStdString(startup::file_url(path));
}

TEST(FileManagerService, RequestsOpenWindowsAndInfo) {
    testing_support::TempDir dir;
    const std::string folder = dir.mkdir("a folder");
    const std::string file = dir.write("a folder/report 100%.txt", "x");
    Recorder r;
    takeover::FileManagerService service(r.actions());

    service.ShowItems({url(file), url(folder + "/"), "file://elsewhere/etc/passwd", "sftp://host/x", url("/")}, "");
    EXPECT_EQ(r.opened, (std::vector<Opened>{{folder, {file}}, {dir.path(), {folder}}, {"/", {}}}));

    r.opened.clear();
    // Plain paths are taken as well; a file given as a folder is selected in its folder's window.
    service.ShowFolders({QString::fromStdString(folder), url(file), "file:///no%00where"}, "");
    EXPECT_EQ(r.opened, (std::vector<Opened>{{folder, {file}}}));

    service.ShowItemProperties({url(file), "http://example.com/"}, "");
    service.ShowItemProperties({"https://example.com/"}, "");
    EXPECT_EQ(r.info, (std::vector<std::vector<std::string>>{{file}})) << "nothing local: no Get Info";
}

// A hostile caller's requests: many items of one folder, more folders than
// the cap, a path past PATH_MAX, a folder that doesn't exist. Each opens a
// bounded number of windows, and what is left out is logged.
TEST(FileManagerService, RequestsAreBoundedAndGroupedByFolder) {
    testing_support::TempDir dir;
    const std::string reports = dir.mkdir("reports");
    QStringList many;
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) {
        files.push_back(dir.write("reports/r" + std::to_string(i) + ".txt", "x"));
        many << url(files.back());
    }
    QStringList folders;
    for (int i = 0; i < 30; ++i)
        folders << url(dir.mkdir("f" + std::to_string(i)));
    const std::string deep = dir.path() + "/" + std::string(300, 'd') + std::string(20'000, '/') + "x";

    const struct {
        const char* label;
        std::function<void(takeover::FileManagerService&)> call;
        std::vector<Opened> opened;
        std::vector<std::vector<std::string>> info;
        const char* logged;  // what the log says ("": nothing)
    } cases[] = {
        {"fifty items of one folder: one window, all selected",
         [&](auto& s) { s.ShowItems(many, ""); },
         {{reports, files}},
         {},
         ""},
        {"thirty folders: the first ten",
         [&](auto& s) { s.ShowFolders(folders, ""); },
         [&] {
             std::vector<Opened> out;
             for (int i = 0; i < 10; ++i)
                 out.push_back({dir.path() + "/f" + std::to_string(i), {}});
             return out;
         }(),
         {},
         "ShowFolders: left out 20 item(s) past the first 10 windows"},
        {"a path past PATH_MAX opens nothing",
         [&](auto& s) {
             s.ShowFolders({QString::fromStdString(deep)}, "");
             s.ShowItems({url(deep)}, "");
             s.ShowItemProperties({url(deep)}, "");
         },
         {},
         {},
         "ShowItemProperties: refused 1 path(s) longer than 4095 bytes"},
        {"a missing folder shows its nearest existing ancestor",
         [&](auto& s) {
             s.ShowFolders({url(reports + "/gone/deeper")}, "");
             s.ShowItems({url(reports + "/gone/deeper/x.txt")}, "");
         },
         {{reports, {}}, {reports, {}}},
         {},
         ""},
        {"Get Info on at most ten items",
         [&](auto& s) { s.ShowItemProperties(many, ""); },
         {},
         {std::vector<std::string>(files.begin(), files.begin() + 10)},
         "ShowItemProperties: left out 40 item(s) past the first 10 windows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Recorder r;
        takeover::FileManagerService service(r.actions());
        testing_support::LogCapture log;
        c.call(service);
        EXPECT_EQ(r.opened, c.opened);
        EXPECT_EQ(r.info, c.info);
        const auto lines = log.taken();
        if (*c.logged == '\0')
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }))
                << "not logged: " << c.logged;
    }
}

// xdg-mime in the private XDG folders: make this application the default and
// give the choice back to the viewer it replaced.
TEST(DefaultViewer, MakeDefaultAndRestore) {
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty())
        GTEST_SKIP() << "needs xdg-mime (xdg-utils)";
    testing_support::TempDir dir;
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(std::getenv("XDG_CONFIG_HOME"));
    // xdg-mime takes a handler only when its program is on the PATH.
    auto entry = [&](const std::string& id, const std::string& name) {
        write_file(apps + "/" + id,
                   "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %U\nMimeType=inode/directory;\n");
    };
    entry("org.example.Files.desktop", "files");
    const std::string memory = dir / "previous-viewer";

    EXPECT_FALSE(takeover::is_default());
    EXPECT_EQ(takeover::restore_default(memory), "There's no earlier folder viewer to go back to.");
    // Without its desktop file the system can't make it the default: said so.
    EXPECT_EQ(takeover::make_default(memory), "Tolvane couldn't be made the default folder viewer.");

    entry(takeover::kDesktopId, "tolvane");
    QProcess set;
    set.start("xdg-mime", {"default", "org.example.Files.desktop", "inode/directory"});
    ASSERT_TRUE(set.waitForFinished(30000));
    ASSERT_EQ(takeover::default_viewer(), "org.example.Files.desktop");

    EXPECT_EQ(takeover::make_default(memory), std::nullopt);
    EXPECT_TRUE(takeover::is_default());
    EXPECT_EQ(takeover::make_default(memory), std::nullopt) << "already the default: nothing changes";
    EXPECT_EQ(takeover::restore_default(memory), std::nullopt);
    EXPECT_EQ(takeover::default_viewer(), "org.example.Files.desktop");
    EXPECT_FALSE(std::filesystem::exists(memory)) << "the remembered viewer is forgotten once restored";

    // A remembered value that isn't a desktop id is never handed to xdg-mime.
    for (const char* bad : {"--help", "../evil.desktop", "notes.txt", ""}) {
        write_file(memory, bad);
        EXPECT_EQ(takeover::restore_default(memory), "There's no earlier folder viewer to go back to.") << bad;
    }
}

}  // namespace
