#include "snippets/paste.h"

#include <gtest/gtest.h>

#include <optional>

#include "clips/recording.h"

namespace {

using snippets::Job;
using snippets::Ops;
using snippets::PasteQueue;

// A clipboard, a focused text field and a log, behind one mutex (the queue's
// worker calls the ops).
struct Desk {
    std::mutex m;
    std::string clipboard = "user's copy";
    bool ours = false;  // the clipboard holds our transient text
    std::optional<std::string> saved;
    std::string field;
    std::vector<std::string> log;
    std::int64_t count = 0;
    bool keyboard_free = true;
    bool target_fetches = true;
    std::function<void()> during_paste;  // e.g. the user copies meanwhile

    Ops ops() {
        Ops o;
        o.allowed = [this] { return keyboard_free; };
        o.backspaces = [this](std::size_t n) {
            std::lock_guard l(m);
            field.erase(field.size() - std::min(n, field.size()));
            log.push_back("backspaces " + std::to_string(n));
        };
        o.save = [this] {
            std::lock_guard l(m);
            EXPECT_FALSE(saved) << "a second save before the restore loses the user's clipboard";
            saved = clipboard;
            log.push_back("save");
        };
        o.put = [this](const std::string& text) {
            std::lock_guard l(m);
            EXPECT_TRUE(clips::PAUSED.load()) << "the history is paused while the text is on the clipboard";
            clipboard = text;
            ours = true;
            ++count;
            log.push_back("put " + text);
            return text.find('\0') == std::string::npos;
        };
        o.paste = [this] {
            {
                std::lock_guard l(m);
                field += clipboard;
                log.push_back("paste");
            }
            if (during_paste)
                during_paste();
        };
        o.lefts = [this](std::size_t n) {
            std::lock_guard l(m);
            log.push_back("lefts " + std::to_string(n));
        };
        o.taken = [this] { return target_fetches; };
        o.still_ours = [this] {
            std::lock_guard l(m);
            return ours;
        };
        o.restore = [this] {
            std::lock_guard l(m);
            clipboard = saved.value_or("");
            saved.reset();
            ours = false;
            ++count;
            log.push_back("restore");
        };
        o.count = [this] {
            std::lock_guard l(m);
            return count;
        };
        o.sleep = [](std::chrono::milliseconds) {};
        return o;
    }
};

TEST(PasteQueue, QuickExpansionsRunOneAfterAnotherAndKeepTheClipboard) {
    Desk desk;
    desk.field = "Hi ;date ;sig";
    {
        PasteQueue q(desk.ops());
        q.push(Job{4, "SIG", 0});
        q.push(Job{0, "a{}b", 2});
        q.wait_idle();
    }
    EXPECT_EQ(desk.clipboard, "user's copy");
    EXPECT_EQ(desk.field, "Hi ;date SIGa{}b");
    EXPECT_EQ(desk.log, (std::vector<std::string>{"backspaces 4", "save", "put SIG", "paste", "restore", "save",
                                                  "put a{}b", "paste", "lefts 2", "restore"}));
    EXPECT_FALSE(clips::PAUSED.load());
    EXPECT_EQ(clips::SEEN.load(), desk.count) << "the history sees no change of its own doing";
}

TEST(PasteQueue, ACopyMadeDuringThePasteIsNotOverwritten) {
    Desk desk;
    desk.during_paste = [&] {
        std::lock_guard l(desk.m);
        desk.clipboard = "copied meanwhile";
        desk.ours = false;
    };
    PasteQueue q(desk.ops());
    q.push(Job{0, "text", 0});
    q.wait_idle();
    EXPECT_EQ(desk.clipboard, "copied meanwhile");
    EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(), "restore"), 0);
}

TEST(PasteQueue, NothingIsTypedWhileAnotherClientHoldsTheKeyboard) {
    Desk desk;
    desk.keyboard_free = false;
    desk.field = "locked ;sig";
    PasteQueue q(desk.ops());
    q.push(Job{4, "SIG", 0});
    q.wait_idle();
    EXPECT_TRUE(desk.log.empty());
    EXPECT_EQ(desk.field, "locked ;sig");
}

TEST(PasteQueue, ATextTheClipboardCantTakeIsNotPastedAndTheCopyComesBack) {
    Desk desk;
    PasteQueue q(desk.ops());
    q.push(Job{0, std::string("a\0b", 3), 0});
    q.wait_idle();
    EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(), "paste"), 0);
    EXPECT_EQ(desk.clipboard, "user's copy");
}

TEST(PasteQueue, ATargetThatNeverFetchesStillGetsItsClipboardBack) {
    Desk desk;
    desk.target_fetches = false;
    int slept = 0;
    Ops ops = desk.ops();
    ops.sleep = [&](std::chrono::milliseconds ms) { slept += static_cast<int>(ms.count()); };
    snippets::Timing timing;
    {
        PasteQueue q(ops, timing);
        q.push(Job{0, "x", 0});
        q.wait_idle();
    }
    EXPECT_EQ(desk.clipboard, "user's copy");
    EXPECT_GE(slept, static_cast<int>(timing.fetch_limit.count()));
}

}  // namespace
