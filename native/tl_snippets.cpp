// The snippet keyword watcher: what the user types anywhere (from the
// typed-key watcher) goes into a 64-unit buffer, matched against the keywords
// after every character on the watcher's own thread, in the order the X
// server took the keys. A match is followed until its expansion erases it:
// what the user types after the keyword meanwhile is kept, so the erasing
// counts it and the paste puts it back.

#include "native/tl_snippets.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "native/tl_x11.h"
#include "native/x11_connection.h"

namespace {

using namespace std::chrono_literals;

// The last match, until its expansion has erased it.
struct Matched {
    uint64_t index = 0;
    int on_screen = 0;     // characters after the text before the keyword: the keyword's and the user's since
    QStringList after;     // what the user typed after the keyword, a character each
    bool erasing = false;  // being replaced: nothing else matches
    bool lost = false;     // the caret may have moved, or the user edits the keyword: don't erase
};

// More typed after a keyword than this, and the expansion leaves it alone.
constexpr qsizetype kMostAfter = 64;

struct Snippets {
    std::mutex mutex;  // guards everything below but `watching`
    std::condition_variable seen;
    QStringList keywords;
    void (*matched)(uint64_t) = nullptr;
    QString buffer;
    std::optional<Matched> last;
    int marks = 0;          // marks the watcher passed on
    bool watching = false;  // main thread
};

Snippets& snippets() {
    static Snippets* s = new Snippets;  // the watcher's thread outlives statics
    return *s;
}

bool alphanumeric(QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

// A match at `i`, reported on the main thread.
void report(void (*matched)(uint64_t), uint64_t i) {
    if (!matched)
        return;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [matched, i] { matched(i); }, Qt::QueuedConnection);
}

// Under the lock.
void follow(Snippets& s, const QString& text) {
    if (text == TL_OWN_MARK) {
        ++s.marks;
        s.seen.notify_all();
        return;
    }
    if (!s.last)
        return;
    Matched& m = *s.last;
    if (text == TL_OWN_BACKSPACE) {
        if (m.erasing)
            --m.on_screen;
    } else if (text.isEmpty()) {
        m.lost = true;
    } else if (text == "\b") {
        --m.on_screen;
        if (!m.after.isEmpty())
            m.after.removeLast();
        else if (!m.erasing)
            m.lost = true;
    } else {
        ++m.on_screen;
        m.after.append(text);
        if (m.after.size() > kMostAfter && !m.erasing)
            m.lost = true;
    }
    s.seen.notify_all();
}

void typed(const char* raw) {
    const QString text = QString::fromUtf8(raw);
    auto& s = snippets();
    std::unique_lock lock(s.mutex);
    follow(s, text);
    if (text == TL_OWN_BACKSPACE || text == TL_OWN_MARK)
        return;
    if (text.isEmpty()) {
        s.buffer.clear();
        return;
    }
    if (text == "\b") {
        s.buffer.chop(1);
        return;
    }
    s.buffer += text;
    if (s.buffer.size() > 64)
        s.buffer.remove(0, s.buffer.size() - 64);
    // While an expansion erases, what is typed goes back after its text as typed.
    if (s.last && s.last->erasing)
        return;
    for (qsizetype i = 0; i < s.keywords.size(); ++i) {
        const QString& k = s.keywords[i];
        if (k.isEmpty() || !s.buffer.endsWith(k))
            continue;
        const qsizetype before = s.buffer.size() - k.size() - 1;
        if (!alphanumeric(k[0]) || before < 0 || !alphanumeric(s.buffer[before])) {
            s.buffer.clear();
            Matched m;
            m.index = static_cast<uint64_t>(i);
            m.on_screen = static_cast<int>(k.toUcs4().size());
            s.last = m;
            report(s.matched, m.index);
            return;
        }
    }
}

}  // namespace

extern "C" {

void tl_snippets_watch(const char* keywords, void (*matched)(uint64_t index)) {
    const QString text = QString::fromUtf8(keywords ? keywords : "");
    auto& s = snippets();
    bool needed = false;
    {
        // The keywords count from the next key on.
        std::lock_guard lock(s.mutex);
        s.keywords = text.split('\n');
        s.matched = matched;
        needed = std::any_of(s.keywords.begin(), s.keywords.end(), [](const QString& k) { return !k.isEmpty(); });
    }
    auto apply = [needed] {
        auto& s = snippets();
        if (needed && !s.watching)
            s.watching = tl_typed_keys_watch(&typed) != 0;
        else if (!needed && s.watching) {
            tl_typed_keys_stop();
            s.watching = false;
        }
    };
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, apply, Qt::QueuedConnection);
}

int tl_snippets_watching(void) {
    return snippets().watching ? 1 : 0;
}

int tl_snippets_replace(uint64_t index, int paste_key, void (*append)(const char* typed_after), char** typed_after) {
    if (typed_after)
        *typed_after = nullptr;
    tl_x11::Typist keys;
    auto& s = snippets();
    std::unique_lock lock(s.mutex);
    if (!keys || !s.last || s.last->index != index || s.last->lost || s.last->erasing) {
        s.last.reset();
        return 0;
    }
    s.last->erasing = true;
    const int marks = s.marks;
    lock.unlock();
    // The server is held from here to the paste: no other client's keys come
    // between. The mark tells when the watcher has counted every key typed
    // before, so the BackSpaces take exactly the keyword and what followed it.
    tl_x11::keys_stay_in_focus(true);
    const bool held = keys.hold() && keys.mark();
    lock.lock();
    const bool counted = held &&
                         s.seen.wait_for(lock, 1s, [&] { return s.marks > marks || !s.last || s.last->lost; }) &&
                         s.last && !s.last->lost;
    const int on_screen = counted ? s.last->on_screen : 0;
    const QByteArray after = counted ? s.last->after.join(QString()).toUtf8() : QByteArray();
    s.last.reset();
    lock.unlock();
    bool done = false;
    if (counted && on_screen >= 0) {
        if (append && !after.isEmpty())
            append(after.constData());
        done = keys.erase_and_paste(on_screen, paste_key);
    }
    keys.release();
    tl_x11::keys_stay_in_focus(false);
    if (done && typed_after)
        *typed_after = strdup(after.constData());
    return done ? 1 : 0;
}

}  // extern "C"
