// Running applications: matching client windows to desktop entries, and the
// client-list cache following a real X server.
#include "apps/running.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>

#include "native/client_list.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace apps {
namespace {

App app(std::string id, std::string name, std::string program = {}, std::string wm_class = {}) {
    App a;
    a.id = id;
    a.name = name;
    a.path = "/apps/" + id;
    a.lower = id;
    a.program = program;
    a.wm_class = wm_class;
    return a;
}

TEST(Running, OneRowPerProcessNamedAfterItsEntry) {
    const std::vector<App> list = {
        app("org.mozilla.firefox.desktop", "Firefox", "firefox", "firefox-esr"),
        app("gimp.desktop", "GIMP", "/usr/bin/gimp"),
        app("org.gnome.Nautilus.desktop", "Files", "nautilus"),
        app("true.desktop", "True Program", "/bin/true"),
    };
    const std::vector<client_list::Client> clients = {
        {1, 100, "Firefox-esr", "Navigator"},                  // StartupWMClass, case ignored
        {2, 100, "Firefox-esr", "Navigator"},                  // a second window of the same process
        {3, 200, "org.gnome.Nautilus", "org.gnome.Nautilus"},  // the id's stem
        {4, 300, "Xterm", "xterm"},                            // no entry: the class
        {5, 400, "", ""},                                      // no entry, no class: the process name
        {6, 0, "Nopid", "nopid"},                              // unknown process: left out
        {7, 500, "Gone", "gone"},                              // process gone: left out
        {8, 600, "Something", "something"},                    // matched by its executable
        {9, ::getpid(), "Tolvane", "tolvane"},                 // this program: never its own to quit
    };
    auto reader = [](std::int32_t pid) -> std::optional<Process> {
        if (pid == ::getpid())
            return Process{"/usr/bin/tolvane", "tolvane", "9"};
        switch (pid) {
            case 100:
                return Process{"/usr/lib/firefox-esr/firefox-esr", "firefox-esr", "1"};
            case 200:
                return Process{"/usr/bin/nautilus", "nautilus", "2"};
            case 300:
                return Process{"/usr/bin/xterm", "xterm", "3"};
            case 400:
                return Process{"/opt/tool/bin/tool", "tool", "4"};
            case 600: {
                std::error_code ec;
                return Process{std::filesystem::canonical("/bin/true", ec).string(), "true", "6"};
            }
            default:
                return std::nullopt;
        }
    };
    const auto running = running_from(clients, list, reader);
    EXPECT_EQ(running, (std::vector<Running>{
                           {"Firefox", 100, "/apps/org.mozilla.firefox.desktop"},
                           {"Files", 200, "/apps/org.gnome.Nautilus.desktop"},
                           {"Xterm", 300, "/usr/bin/xterm"},
                           {"tool", 400, "/opt/tool/bin/tool"},
                           {"True Program", 600, "/apps/true.desktop"},
                       }));
}

TEST(Running, ProcessFactsComeFromProc) {
    auto self = proc_process(static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(self);
    EXPECT_FALSE(self->exe.empty());
    EXPECT_FALSE(self->started.empty());
    EXPECT_FALSE(proc_process(0));
    EXPECT_FALSE(proc_process(-5));
}

// The kernel keeps 15 bytes of a process's name; a longer program's name
// is read whole, a short one as it is.
TEST(Running, ProcessNamesAreWhole) {
    testing_support::TempDir dir;
    for (const std::string name : {"nap", "a-program-with-a-long-name"}) {
        SCOPED_TRACE(name);
        const std::string program = dir / name;
        std::filesystem::copy_file("/bin/sleep", program);
        QProcess child;
        child.start(QString::fromStdString(program), {"30"});
        ASSERT_TRUE(child.waitForStarted());
        const auto process = proc_process(static_cast<std::int32_t>(child.processId()));
        child.kill();
        child.waitForFinished();
        ASSERT_TRUE(process);
        EXPECT_EQ(process->comm, name);
    }
}

#ifdef X_WINDOW_HELPER
TEST(ClientList, FollowsWindowsComingAndGoing) {
    testing_support::XServer x;
    if (!x.start(/*window_manager=*/true))
        GTEST_SKIP() << x.why();
    // The first window is managed before the watcher starts (a window
    // manager still starting under load lists nothing for a while); the
    // second one comes while the watcher runs.
    QProcess one, two;
    one.start(X_WINDOW_HELPER, {"one"});
    ASSERT_TRUE(one.waitForStarted());
    ASSERT_TRUE(testing_support::wait_for([] {
        // "window id # " alone is an empty list.
        return testing_support::XServer::run("xprop", {"-root", "_NET_CLIENT_LIST"}).contains("# 0x");
    }));
    client_list::Watcher watcher(x.display());
    ASSERT_TRUE(watcher.available());
    auto has_pid = [&](qint64 pid) {
        const auto clients = watcher.clients();
        return std::any_of(clients->begin(), clients->end(),
                           [&](const client_list::Client& c) { return c.pid == pid; });
    };
    EXPECT_TRUE(testing_support::wait_for([&] { return has_pid(one.processId()); }));
    const auto first = watcher.generation();
    two.start(X_WINDOW_HELPER, {"two"});
    ASSERT_TRUE(two.waitForStarted());
    EXPECT_TRUE(testing_support::wait_for([&] { return has_pid(two.processId()); }));
    EXPECT_GT(watcher.generation(), first);
    const auto seen = watcher.generation();
    const qint64 one_pid = one.processId(), two_pid = two.processId();
    one.kill();
    one.waitForFinished();
    EXPECT_TRUE(testing_support::wait_for([&] { return !has_pid(one_pid); }));
    EXPECT_GT(watcher.generation(), seen);
    EXPECT_TRUE(has_pid(two_pid));

    // The running list names the helper after a desktop entry whose program it is.
    const std::vector<App> list = {app("helper.desktop", "Window Helper", X_WINDOW_HELPER)};
    const auto running = running_from(*watcher.clients(), list, proc_process);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].name, "Window Helper");
    EXPECT_EQ(running[0].pid, static_cast<std::uint32_t>(two_pid));
    two.kill();
    two.waitForFinished();
}
#endif

TEST(ClientList, WithoutAServerTheListIsEmpty) {
    client_list::Watcher watcher(":59999");
    EXPECT_FALSE(watcher.available());
    EXPECT_TRUE(watcher.clients()->empty());
}

}  // namespace
}  // namespace apps
