// The clipboard bridge on Qt's in-process clipboard: clip snapshots, secrets
// that are never recorded, save and restore, and the clearing of a secret.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <functional>

#include "native/tl_pasteboard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

QJsonObject take(const std::string& image_path = {}) {
    char* json = tl_pasteboard_take(image_path.empty() ? nullptr : image_path.c_str());
    const auto doc = QJsonDocument::fromJson(json);
    std::free(json);
    return doc.object();
}

void put(const std::function<void(QMimeData*)>& fill) {
    auto* data = new QMimeData;
    fill(data);
    QGuiApplication::clipboard()->setMimeData(data);
}

TEST(Pasteboard, ClipSnapshots) {
    testing_support::TempDir dir;
    struct Case {
        const char* name;
        std::function<void(QMimeData*)> fill;
        QStringList keys;  // besides "count"
        QString text;
    };
    const Case cases[] = {
        {"text", [](QMimeData* d) { d->setText("hello"); }, {"text"}, "hello"},
        {"password manager",
         [](QMimeData* d) {
             d->setText("hunter2");
             d->setData("x-kde-passwordManagerHint", "secret");
         },
         {"skip"},
         ""},
        {"concealed marker",
         [](QMimeData* d) {
             d->setText("hunter2");
             d->setData("org.nspasteboard.ConcealedType", "");
         },
         {"skip"},
         ""},
        {"hint that isn't secret",
         [](QMimeData* d) {
             d->setText("plain");
             d->setData("x-kde-passwordManagerHint", "none");
         },
         {"text"},
         "plain"},
        {"files and their names",
         [](QMimeData* d) {
             d->setUrls({QUrl::fromLocalFile("/tmp/a b"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/etc")});
             d->setText("/tmp/a b\n/etc");
         },
         {"files"},
         ""},
        {"image",
         [](QMimeData* d) {
             QImage image(7, 3, QImage::Format_ARGB32);
             image.fill(Qt::red);
             d->setImageData(image);
         },
         {"image", "w", "h"},
         ""},
    };
    int64_t last = tl_pasteboard_count();
    for (const auto& c : cases) {
        put(c.fill);
        const std::string png = dir / (std::string(c.name) + ".png");
        const QJsonObject clip = take(png);
        QStringList keys = clip.keys();
        keys.removeAll("count");
        keys.sort();
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(keys, expected) << c.name;
        EXPECT_EQ(clip["text"].toString(), c.text) << c.name;
        EXPECT_GT(clip["count"].toInteger(), last) << c.name << ": every change counts";
        last = clip["count"].toInteger();
        if (clip.contains("files")) {
            EXPECT_EQ(clip["files"].toArray().toVariantList(), (QVariantList{"/tmp/a b", "/etc"}));
        }
        if (clip.contains("image")) {
            EXPECT_EQ(clip["w"].toInt(), 7);
            EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(7, 3));
        }
    }
}

TEST(Pasteboard, SecretCopiesAreMarkedAndClearedUnlessReplaced) {
    tl_copy_secret("s3cret", 0.2);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_TRUE(take().contains("skip"));
    EXPECT_TRUE(testing_support::wait_for([] { return QGuiApplication::clipboard()->text().isEmpty(); }));

    tl_copy_secret("s3cret", 0.2);
    tl_copy_text("newer");
    const int64_t count = tl_pasteboard_count();
    tl_copy_secret("other", 0.3);  // a later secret's own clearing comes after
    tl_copy_text("newest");
    EXPECT_FALSE(testing_support::wait_for([] { return QGuiApplication::clipboard()->text() != "newest"; }, 1000));
    EXPECT_GT(tl_pasteboard_count(), count);
}

TEST(Pasteboard, SaveAndRestoreKeepEveryFormat) {
    tl_clipboard_restore();  // nothing saved: nothing happens
    put([](QMimeData* d) {
        d->setText("kept");
        d->setData("application/x-custom", QByteArray("\0\1\2", 3));
    });
    tl_clipboard_save();
    tl_copy_text("in between");
    char* text = tl_clipboard_text();
    EXPECT_STREQ(text, "in between");
    std::free(text);
    tl_clipboard_restore();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), "kept");
    EXPECT_EQ(data->data("application/x-custom"), QByteArray("\0\1\2", 3));
    tl_copy_text("after");
    tl_clipboard_restore();  // the slot was emptied by the first restore
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "after");
}

// A snippet's text waits on the clipboard until its paste target fetches it;
// this process's own reads (the next snippet's {clipboard}, a save, the
// history, which never records it) are no fetch.
TEST(Pasteboard, ATransientCopyIsTakenOnlyByAFetch) {
    tl_copy_text_transient("Best, Ann");
    EXPECT_TRUE(take().contains("skip"));
    char* text = tl_clipboard_text();
    EXPECT_STREQ(text, "Best, Ann");
    std::free(text);
    tl_clipboard_save();
    EXPECT_EQ(tl_clipboard_transient_taken(), 0);
    EXPECT_EQ(tl_clipboard_holds_transient(), 1);

    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/plain"), "Best, Ann");
    EXPECT_EQ(tl_clipboard_transient_taken(), 1);
    tl_clipboard_restore();
}

}  // namespace
