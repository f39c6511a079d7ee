// The ⌘K list of a file row offers the quick actions through the ports the
// application installs, and running one makes the file and says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "finder/places/sending.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/quick_panel.h"
#include "search/search.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

TEST(FileActions, OfferedAndRunFromTheActionsList) {
    testing_support::TempDir dir;
    const std::string photo = dir / "photo.png";
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
    const std::string notes_file = dir.write("notes.txt", "x");

    std::vector<std::string> notes;
    Ports p = app_ports(
        [&](std::string query, Mode, const search::Search*, Extra, const ui::StopFlag&) {
            Output out;
            auto entry = listing::Entry::from_path(query == "photo" ? photo : notes_file);
            out.items.push_back(Item::File{*entry});
            return out;
        },
        [&](const std::string& title, const std::string& detail) { notes.push_back(title + " | " + detail); });
    p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
    p.close = [](bool) {};
    std::vector<std::pair<std::string, std::optional<std::string>>> shown;
    p.open_window = [&](const std::string& folder, const std::optional<std::string>& select) {
        shown.emplace_back(folder, select);
    };
    QuickPanel panel(p, Mode::Normal);

    panel.type("photo");
    ASSERT_TRUE(testing_support::wait_for([&] { return panel.items.size() == 1; }));
    panel.selected = 0;
    std::vector<std::string> labels;
    for (const auto& a : panel.actions())
        labels.push_back(a.label);
    // Quick Look, the picture's own entries and the quick actions, then Copy
    // Path and Move to Trash close the list.
    ASSERT_GE(labels.size(), 11u);
    const std::vector<std::string> quick(labels.end() - 11, labels.end() - 1);
    EXPECT_EQ(quick, (std::vector<std::string>{"Quick Look", "Set as Desktop Picture", "Email", "Make Smaller",
                                               "Copy Text", "Convert to JPEG", "Convert to PNG", "Convert to HEIC",
                                               "Create PDF", "Copy Path"}));
    EXPECT_EQ(labels.back().rfind("Move to ", 0), 0u);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Rotate Left"), 0) << "the list never offers rotations";

    panel.perform(Act::ConvertToJpeg);
    ASSERT_TRUE(testing_support::wait_for([&] { return !notes.empty(); }));
    EXPECT_EQ(notes[0], "Convert to JPEG: Done | photo.jpg");
    EXPECT_TRUE(std::filesystem::exists(dir / "photo.jpg"));
    // The new file is shown where it was made, selected in a file window.
    using Shown = std::vector<std::pair<std::string, std::optional<std::string>>>;
    EXPECT_EQ(shown, (Shown{{dir.path(), dir / "photo.jpg"}}));
    shown.clear();

    // A failing run says what went wrong.
    notes.clear();
    std::filesystem::remove(photo);
    std::filesystem::copy_file(notes_file, photo);
    panel.type("photo");
    ASSERT_TRUE(testing_support::wait_for([&] { return panel.items.size() == 1; }));
    panel.selected = 0;
    panel.perform(Act::MakeSmaller);
    ASSERT_TRUE(testing_support::wait_for([&] { return !notes.empty(); }));
    EXPECT_EQ(notes[0], "Couldn't make smaller | The image couldn't be read.");
    EXPECT_TRUE(shown.empty()) << "nothing was made, so no window";

    // Nothing is offered for a file that no action takes.
    panel.type("notes");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return panel.items.size() == 1 && panel.items[0].as<Item::File>()->entry.path == notes_file;
    }));
    panel.selected = 0;
    for (const auto& a : panel.actions())
        EXPECT_GT(static_cast<int>(a.act), 11) << a.label;
}

// Where KDE Connect has a reachable paired device, a file row offers to send
// it there; the device answer is the sender's (the program, in the app).
TEST(FileActions, SendsToTheNearbyDeviceWhereOneIsReachable) {
    testing_support::TempDir dir;
    const std::string file = dir.write("slides.pdf", "%PDF");
    std::mutex mutex;
    std::vector<finder::sending::Device> devices;
    std::vector<std::string> shared;
    bool takes = true;
    finder::sending::Sender fake;
    fake.devices = [&] {
        std::lock_guard lock(mutex);
        return devices;
    };
    fake.share = [&](const finder::sending::Device& device, const std::string& path) {
        std::lock_guard lock(mutex);
        shared.push_back(device.id + " " + path);
        return takes;
    };
    finder::sending::set_sender(fake);

    std::vector<std::string> notes;
    Ports p = app_ports(
        [&](std::string, Mode, const search::Search*, Extra, const ui::StopFlag&) {
            Output out;
            out.items.push_back(Item::File{*listing::Entry::from_path(file)});
            return out;
        },
        [&](const std::string& title, const std::string& detail) { notes.push_back(title + " | " + detail); });
    p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
    p.close = [](bool) {};
    auto offered = [&](QuickPanel& panel) -> std::optional<std::string> {
        for (const auto& a : panel.actions())
            if (a.act == Act::AirDrop)
                return a.label;
        return std::nullopt;
    };
    QuickPanel panel(p, Mode::Normal);
    panel.type("slides");
    ASSERT_TRUE(testing_support::wait_for([&] { return panel.items.size() == 1; }));
    panel.selected = 0;
    EXPECT_FALSE(offered(panel)) << "no device is reachable";

    {
        std::lock_guard lock(mutex);
        devices = {{"a1b2", "Pixel 8"}};
    }
    // The device list is read again off the main thread after a pause.
    ASSERT_TRUE(testing_support::wait_for([&] { return offered(panel) == "Send to Pixel 8"; }));
    panel.perform(Act::AirDrop);
    ASSERT_TRUE(testing_support::wait_for([&] {
        std::lock_guard lock(mutex);
        return shared.size() == 1;
    }));
    EXPECT_EQ(shared[0], "a1b2 " + file);
    EXPECT_TRUE(notes.empty());

    {
        std::lock_guard lock(mutex);
        takes = false;
    }
    QuickPanel again(p, Mode::Normal);
    again.type("slides");
    ASSERT_TRUE(testing_support::wait_for([&] { return again.items.size() == 1; }));
    again.selected = 0;
    again.perform(Act::AirDrop);
    ASSERT_TRUE(testing_support::wait_for([&] { return !notes.empty(); }));
    EXPECT_EQ(notes[0], "Can't Send It | No nearby device took it.");
    finder::sending::set_sender({});
}

QWidget* uninstaller_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "uninstaller" && w->isVisible())
            return w;
    return nullptr;
}

// An application row offers "Uninstall…" only when the uninstaller would
// take the application, and choosing it opens the uninstaller (which asks
// before anything moves).
TEST(AppActions, UninstallOfferedOnlyForTheUsersOwnApplications) {
    testing_support::TempDir home;
    testing_support::EnvGuard root("TOLVANE_CLEANUP_ROOT", home.path());
    const std::string program = home.write("Applications/Quillet.AppImage", std::string(100, 'x'));
    ::chmod(program.c_str(), 0755);
    const std::string own = home.write(".local/share/applications/org.example.Quillet.desktop",
                                       "[Desktop Entry]\nType=Application\nName=Quillet\nExec=" + program + "\n");
    const std::string system_one = home.write(".local/share/applications/org.example.Shell.desktop",
                                              "[Desktop Entry]\nType=Application\nName=Shell\nExec=/bin/sh\n");
    const std::string unreadable = home / "missing.desktop";

    std::string listed;
    Ports p = app_ports(
        [&](std::string, Mode, const search::Search*, Extra, const ui::StopFlag&) {
            Output out;
            listing::Entry entry;
            entry.path = listed;
            out.items.push_back(Item::App{entry});
            return out;
        },
        [](const std::string&, const std::string&) {});
    p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
    p.close = [](bool) {};
    QuickPanel panel(p, Mode::Normal);

    const struct {
        const std::string& entry;
        bool offered;
    } cases[] = {{own, true}, {system_one, false}, {unreadable, false}};
    int query = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        listed = c.entry;
        panel.type("app " + std::to_string(++query));
        ASSERT_TRUE(testing_support::wait_for([&] {
            return panel.items.size() == 1 && panel.items[0].as<Item::App>() &&
                   panel.items[0].as<Item::App>()->entry.path == c.entry;
        }));
        panel.selected = 0;
        const auto actions = panel.actions();
        const bool offered = std::any_of(actions.begin(), actions.end(), [](const Action& a) {
            return a.act == Act::Uninstall && a.label == "Uninstall\u2026" && a.key.empty();
        });
        EXPECT_EQ(offered, c.offered);
    }

    listed = own;
    panel.type("app again");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return panel.items.size() == 1 && panel.items[0].as<Item::App>()->entry.path == own;
    }));
    panel.selected = 0;
    panel.perform(Act::Uninstall);
    ASSERT_TRUE(testing_support::wait_for([] { return uninstaller_window() != nullptr; }));
    EXPECT_TRUE(std::filesystem::exists(own)) << "opening the uninstaller removes nothing";
    EXPECT_TRUE(std::filesystem::exists(program));
    uninstaller_window()->close();
}

}  // namespace
}  // namespace quick_panel
