// Files on the clipboard. URIs are written and read byte by byte, so paths
// that are not UTF-8 survive (QUrl would replace their bytes).

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QThread>
#include <string>
#include <vector>

#include "native/tl_files.h"
#include "native/tl_text.h"

namespace {

template <typename F>
void on_main(F&& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<F>(fn), Qt::BlockingQueuedConnection);
}

// A local path from a file:// URI (empty host or "localhost" only); empty
// for anything else, or when it decodes to a NUL byte.
std::string path_of(std::string uri) {
    while (!uri.empty() && (uri.back() == '\r' || uri.back() == ' '))
        uri.pop_back();
    if (uri.rfind("file://", 0) != 0)
        return {};
    std::string rest = uri.substr(7);
    if (rest.rfind("localhost/", 0) == 0)
        rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/')
        return {};
    std::string path = tl_internal::percent_decode(rest);
    return path.find('\0') == std::string::npos ? path : std::string();
}

void put_files(const char* const* paths, uint32_t count, bool cut) {
    std::vector<std::string> list;
    for (uint32_t i = 0; paths && i < count; ++i)
        if (paths[i])
            list.emplace_back(paths[i]);
    on_main([&] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        if (list.empty()) {
            clipboard->clear();
            return;
        }
        std::string uris, gnome = cut ? "cut" : "copy", plain;
        for (const std::string& p : list) {
            std::string uri = tl_internal::file_uri(p);
            uris += uri + "\r\n";
            gnome += "\n" + uri;
            plain += (plain.empty() ? "" : "\n") + p;
        }
        auto* data = new QMimeData;
        data->setData("text/uri-list", QByteArray::fromStdString(uris));
        data->setData("x-special/gnome-copied-files", QByteArray::fromStdString(gnome));
        data->setText(QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size())));
        if (cut)
            data->setData("application/x-kde-cutselection", "1");
        clipboard->setMimeData(data);
    });
}

}  // namespace

extern "C" {

void tl_copy_files(const char* const* paths, uint32_t count) {
    put_files(paths, count, false);
}

void tl_cut_files(const char* const* paths, uint32_t count) {
    put_files(paths, count, true);
}

int tl_pasted_files_cut(void) {
    bool cut = false;
    on_main([&] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        if (!data)
            return;
        if (data->hasFormat("x-special/gnome-copied-files")) {
            const QByteArray gnome = data->data("x-special/gnome-copied-files");
            cut = gnome == "cut" || gnome.startsWith("cut\n") || gnome.startsWith("cut\r\n");
        } else if (data->hasFormat("application/x-kde-cutselection")) {
            cut = data->data("application/x-kde-cutselection").trimmed() == "1";
        }
    });
    return cut ? 1 : 0;
}

char* tl_pasted_files(void) {
    std::string out;
    on_main([&] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        if (!data)
            return;
        std::string text;
        if (data->hasFormat("text/uri-list")) {
            text = data->data("text/uri-list").toStdString();
        } else if (data->hasFormat("x-special/gnome-copied-files")) {
            text = data->data("x-special/gnome-copied-files").toStdString();
            size_t nl = text.find('\n');  // the first line is "copy" or "cut"
            text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
        }
        for (const std::string& line : tl_internal::split_lines(text)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::string path = path_of(line);
            if (path.empty())
                continue;
            out += (out.empty() ? "" : "\n") + tl_internal::file_uri(path);
        }
    });
    return out.empty() ? nullptr : tl_internal::dup(out);
}

}  // extern "C"
