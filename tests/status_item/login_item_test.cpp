// The login item as an XDG autostart entry in the private config folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "native/tl_status.h"

namespace {

std::string entry_path() {
    return std::string(::getenv("XDG_CONFIG_HOME")) + "/autostart/org.tolvane.Tolvane.desktop";
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LoginItem, OnWritesTheAutostartEntryAndOffRemovesIt) {
    ASSERT_FALSE(tl_login_item_on());
    EXPECT_TRUE(tl_login_item_set(0));  // already off: nothing to do
    ASSERT_TRUE(tl_login_item_set(1));
    EXPECT_TRUE(tl_login_item_on());
    const std::string text = read(entry_path());
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Tolvane\n"), std::string::npos);
    const auto exec = text.find("\nExec=\"");
    ASSERT_NE(exec, std::string::npos) << "the program's path is quoted";
    EXPECT_TRUE(tl_login_item_set(1));
    ASSERT_TRUE(tl_login_item_set(0));
    EXPECT_FALSE(tl_login_item_on());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(entry_path())));
}

TEST(LoginItem, HiddenOrDisabledEntriesCountAsOff) {
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        ASSERT_TRUE(tl_login_item_set(1));
        std::ofstream(entry_path(), std::ios::app) << line << "\n";
        EXPECT_FALSE(tl_login_item_on()) << line;
        // Turning it on again writes a fresh entry.
        ASSERT_TRUE(tl_login_item_set(1));
        EXPECT_TRUE(tl_login_item_on()) << line;
        ASSERT_TRUE(tl_login_item_set(0));
    }
}

// Something else under the entry's name (a FIFO, a link to a device) is no
// login item; reading it never waits, and turning the item on replaces it.
TEST(LoginItem, AnEntryThatIsntARegularFileCountsAsOff) {
    std::filesystem::create_directories(std::filesystem::path(entry_path()).parent_path());
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"fifo", [] { ASSERT_EQ(::mkfifo(entry_path().c_str(), 0600), 0); }},
        {"device", [] { std::filesystem::create_symlink("/dev/zero", entry_path()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(entry_path());
        c.make();
        auto on = std::async(std::launch::async, [] { return tl_login_item_on(); });
        if (on.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int fd = ::open(entry_path().c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << "reading the entry didn't end";
            continue;
        }
        EXPECT_FALSE(on.get());
        ASSERT_TRUE(tl_login_item_set(1));
        EXPECT_TRUE(tl_login_item_on());
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry_path())));
        ASSERT_TRUE(tl_login_item_set(0));
    }
}

}  // namespace
