// The launcher over another application's window, on a private X server with
// openbox, wired as the application wires it: a snippet is found by its name,
// and the footer names the application it pastes into as the desktop does
// (the Name of the desktop entry the window's application id points to).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "native/tl_x11.h"
#include "quick_panel/open_ui.h"
#include "quick_panel/panel_ui.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "search/search.h"
#include "settings/global.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace quick_panel {
namespace {

using testing_support::wait_for;
using testing_support::XServer;

PanelView* view() {
    QWidget* w = panel_window();
    return w ? w->findChild<PanelView*>() : nullptr;
}

TEST(X11PasteTarget, ASnippetFoundByNameIsPastedIntoTheAppTheDesktopNames) {
    if (!XServer::shared(true).running())
        GTEST_SKIP() << XServer::shared(true).why();
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(apps);
    std::ofstream(apps + "/org.example.Writer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Text Writer\nExec=flatpak run org.example.Writer\n";
    QProcess writer;
    writer.start(X_WINDOW_HELPER, {"writer-window"});
    ASSERT_TRUE(writer.waitForStarted(30000));
    QString window;
    ASSERT_TRUE(wait_for([&] {
        window = XServer::run("xdotool", {"search", "--name", "^writer-window$"}).trimmed();
        return !window.isEmpty();
    }));
    // As GTK marks its windows.
    XServer::run("xprop",
                 {"-id", window, "-f", "_GTK_APPLICATION_ID", "8u", "-set", "_GTK_APPLICATION_ID", "org.example.Writer"});
    ASSERT_TRUE(wait_for(
        [&] {
            XServer::run("xdotool", {"windowactivate", window});
            return tl_front_pid() == static_cast<std::int32_t>(writer.processId());
        },
        30000));

    settings::Settings s = settings::installed() ? settings::current() : settings::Settings{};
    s.snippets = {{"Office Address", ";addr", "1 Quay Street"}};
    s.paste_on_return = true;
    settings::install(s);
    set_ports([] {
        Ports p = app_ports(nullptr, nullptr);
        set_producer_ports(p);
        p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
        p.produce = [real = p.produce](std::string q, Mode m, const search::Search*, Extra e,
                                       const ui::StopFlag& stop) { return real(std::move(q), m, nullptr, std::move(e), stop); };
        return p;
    });
    open(std::nullopt, 0);
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    QTest::keyClicks(view()->field(), "office address");
    auto snippet_selected = [] {
        const QuickPanel* panel = view()->panel();
        if (panel->selected >= panel->items.size())
            return false;
        const auto* c = panel->items[panel->selected].as<Item::Command>();
        return c && c->command.title == "Office Address" && c->command.run.as<commands::Run::Snippet>();
    };
    ASSERT_TRUE(wait_for(snippet_selected));
    EXPECT_EQ(view()->footer_texts().first, "Paste to Text Writer");

    open(std::nullopt, 0);  // toggles it away
    wait_for([] { return panel_window() == nullptr; });
    writer.kill();
    writer.waitForFinished(10000);
    std::filesystem::remove(apps + "/org.example.Writer.desktop");
}

}  // namespace
}  // namespace quick_panel
