// The login item as an XDG autostart entry in the private config folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <fstream>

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

}  // namespace
