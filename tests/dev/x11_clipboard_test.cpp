// The clipboard text tools on a real X clipboard: another client (xclip)
// owns the text, the tool replaces it, and that client reads the result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <thread>

#include "dev/clipboard_ui.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;

void own_clipboard(const std::string& text) {
    testing_support::TempDir dir;
    const std::string file = dir.write("in.txt", text);
    // xclip forks to serve the selection and the parent returns.
    testing_support::XServer::run("xclip", {"-selection", "clipboard", "-i", QString::fromStdString(file)});
    // As in the running program, the event loop learns of the new owner.
    EXPECT_TRUE(wait_for([&] { return QApplication::clipboard()->text().toStdString() == text; }));
}

// Reads the clipboard through another client while this one keeps answering.
std::string read_clipboard() {
    QProcess p;
    p.start("xclip", {"-selection", "clipboard", "-o"});
    EXPECT_TRUE(wait_for([&] { return p.state() == QProcess::NotRunning; }));
    return p.readAllStandardOutput().toStdString();
}

class X11Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::XServer::shared(true).running() || QApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X server";
    }
};

TEST_F(X11Clipboard, ToolsReplaceTheText) {
    struct Case {
        dev::Tool tool;
        std::string in, out, title, detail;
    };
    const Case cases[] = {
        {dev::Tool::FormatJson, " {\"b\":1,\"a\":[]} ", "{\n  \"b\": 1,\n  \"a\": []\n}", "Format JSON: Copied", "{"},
        {dev::Tool::EncodeBase64, "abc", "YWJj", "Encode Base64: Copied", "YWJj"},
        {dev::Tool::DecodeUrl, "a+b%20c", "a b c", "Decode URL: Copied", "a b c"},
    };
    for (const auto& c : cases) {
        own_clipboard(c.in);
        const auto said = dev::run_on_clipboard(c.tool);
        EXPECT_EQ(said.title, c.title);
        EXPECT_EQ(said.detail, c.detail);
        EXPECT_EQ(read_clipboard(), c.out);
    }
}

TEST_F(X11Clipboard, AFailureLeavesTheClipboardAlone) {
    own_clipboard("YW*j");
    auto said = dev::run_on_clipboard(dev::Tool::DecodeBase64);
    EXPECT_EQ(said.title, "Couldn't decode base64");
    EXPECT_EQ(said.detail, "That's not Base64.");
    EXPECT_EQ(read_clipboard(), "YW*j");

    // Decoded text holding a NUL can't go on the clipboard whole: refused.
    own_clipboard("YQBi");  // "a\0b"
    said = dev::run_on_clipboard(dev::Tool::DecodeBase64);
    EXPECT_EQ(said.title, "Couldn't decode base64");
    EXPECT_EQ(read_clipboard(), "YQBi");
}

}  // namespace
