// The snippet keyword watcher: what the user types anywhere (from the
// typed-key watcher) goes into a 64-unit buffer on the main thread, which is
// matched against the keywords after every character.

#include "native/tl_snippets.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "native/tl_x11.h"

namespace {

struct Snippets {
    QStringList keywords;  // main thread
    void (*matched)(uint64_t) = nullptr;
    QString buffer;
    bool watching = false;
};

Snippets& snippets() {
    static Snippets s;
    return s;
}

bool alphanumeric(QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

void on_text(const QString& text) {
    auto& s = snippets();
    if (!s.watching)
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
    for (qsizetype i = 0; i < s.keywords.size(); ++i) {
        const QString& k = s.keywords[i];
        if (k.isEmpty() || !s.buffer.endsWith(k))
            continue;
        const qsizetype before = s.buffer.size() - k.size() - 1;
        if (!alphanumeric(k[0]) || before < 0 || !alphanumeric(s.buffer[before])) {
            s.buffer.clear();
            if (s.matched)
                s.matched(static_cast<uint64_t>(i));
            return;
        }
    }
}

void typed(const char* text) {
    QString t = QString::fromUtf8(text);
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [t] { on_text(t); }, Qt::QueuedConnection);
}

}  // namespace

extern "C" {

void tl_snippets_watch(const char* keywords, void (*matched)(uint64_t index)) {
    const QString text = QString::fromUtf8(keywords ? keywords : "");
    auto apply = [text, matched] {
        auto& s = snippets();
        s.keywords = text.split('\n');
        s.matched = matched;
        const bool needed =
            std::any_of(s.keywords.begin(), s.keywords.end(), [](const QString& k) { return !k.isEmpty(); });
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

}  // extern "C"
