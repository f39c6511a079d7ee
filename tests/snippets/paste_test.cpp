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
    std::vector<std::string> keywords = {";sig", ";date"};
    std::string typed_after;  // what the user typed after the keyword
    bool erasable = true;

    Ops ops() {
        Ops o;
        o.allowed = [this] { return keyboard_free; };
        o.replace = [this](std::uint64_t index) -> std::optional<std::string> {
            std::lock_guard l(m);
            log.push_back("replace " + std::to_string(index));
            if (!erasable)
                return std::nullopt;
            // The keyword and what was typed after it leave the field's end
            // and come back after the text.
            EXPECT_TRUE(ours) << "the text is on the clipboard before anything is erased";
            const std::size_t n = keywords.at(index).size() + typed_after.size();
            field.erase(field.size() - std::min(n, field.size()));
            clipboard += typed_after;
            field += clipboard;
            return typed_after;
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
        q.push(Job{0, "SIG", 0});
        q.push(Job{std::nullopt, "a{}b", 2});
        q.wait_idle();
    }
    EXPECT_EQ(desk.clipboard, "user's copy");
    EXPECT_EQ(desk.field, "Hi ;date SIGa{}b");
    EXPECT_EQ(desk.log, (std::vector<std::string>{"save", "put SIG", "replace 0", "restore", "save", "put a{}b",
                                                  "paste", "lefts 2", "restore"}));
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
    q.push(Job{std::nullopt, "text", 0});
    q.wait_idle();
    EXPECT_EQ(desk.clipboard, "copied meanwhile");
    EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(), "restore"), 0);
}

TEST(PasteQueue, NothingIsTypedWhileAnotherClientHoldsTheKeyboard) {
    Desk desk;
    desk.keyboard_free = false;
    desk.field = "locked ;sig";
    PasteQueue q(desk.ops());
    q.push(Job{0, "SIG", 0});
    q.wait_idle();
    EXPECT_TRUE(desk.log.empty());
    EXPECT_EQ(desk.field, "locked ;sig");
}

TEST(PasteQueue, ATextTheClipboardCantTakeIsNotPastedAndTheCopyComesBack) {
    Desk desk;
    PasteQueue q(desk.ops());
    desk.field = "Hi ;sig";
    q.push(Job{0, std::string("a\0b", 3), 0});
    q.wait_idle();
    EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(), "paste"), 0);
    EXPECT_EQ(desk.clipboard, "user's copy");
    EXPECT_EQ(desk.field, "Hi ;sig") << "the keyword stays when its text can't be pasted";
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
        q.push(Job{std::nullopt, "x", 0});
        q.wait_idle();
    }
    EXPECT_EQ(desk.clipboard, "user's copy");
    EXPECT_GE(slept, static_cast<int>(timing.fetch_limit.count()));
}

// What the user typed after the keyword while the expansion waited goes
// after the text, and the caret mark counts it; an expansion the watcher
// won't erase (the caret moved) types nothing and waits for no fetch.
TEST(PasteQueue, TextTypedAfterTheKeywordFollowsTheSnippet) {
    const struct {
        const char* name;
        std::string typed_after;
        bool erasable;
        std::size_t lefts;
        std::string field;
        std::vector<std::string> log;
    } cases[] = {
        {"typed on", " and more", true, 0, "Hi SIG and more", {"save", "put SIG", "replace 0", "restore"}},
        {"typed on, with a mark", " ok", true, 2, "Hi SIG ok", {"save", "put SIG", "replace 0", "lefts 5", "restore"}},
        {"nothing typed", "", true, 0, "Hi SIG", {"save", "put SIG", "replace 0", "restore"}},
        {"not erasable", " and", false, 0, "Hi ;sig and", {"save", "put SIG", "replace 0", "restore"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        desk.field = "Hi ;sig" + c.typed_after;
        desk.typed_after = c.typed_after;
        desk.erasable = c.erasable;
        desk.target_fetches = c.erasable;
        int slept = 0;
        Ops ops = desk.ops();
        ops.sleep = [&](std::chrono::milliseconds ms) { slept += static_cast<int>(ms.count()); };
        snippets::Timing timing;
        {
            PasteQueue q(ops, timing);
            q.push(Job{0, "SIG", c.lefts});
            q.wait_idle();
        }
        EXPECT_EQ(desk.field, c.field);
        EXPECT_EQ(desk.log, c.log);
        EXPECT_EQ(desk.clipboard, "user's copy");
        EXPECT_LT(slept, static_cast<int>(timing.fetch_limit.count()));
    }
}

}  // namespace
