// PDF text (Qt PDF, recognition fallback), images into one PDF (Qt's PDF
// writer, qpdf to merge), smaller PDFs (Ghostscript).

#include <stdio.h>
#include <sys/stat.h>

#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native/boundary.h"
#include "native/media/media_files.h"
#include "native/media/ocr.h"
#include "native/media/tl_media.h"

namespace {

constexpr int kOcrPages = 30;
constexpr int kOcrSide = 2400;
constexpr int kChildMs = 300'000;
// The largest page side a PDF allows, in points.
constexpr double kMaxPagePoints = 14'400;

// Opens the PDF at `path` (size-capped) through a link named `name` in the
// private folder; true when it loaded with at least one page.
bool open_pdf(QPdfDocument& doc, const std::string& path, const media::PrivateDir& dir, const std::string& name) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > media::kMaxFileBytes)
        return false;
    auto link = dir.link(path, name);
    if (!link)
        return false;
    return doc.load(QString::fromStdString(*link)) == QPdfDocument::Error::None &&
           doc.status() == QPdfDocument::Status::Ready && doc.pageCount() > 0;
}

std::string trimmed(const QString& text) {
    return text.trimmed().toStdString();
}

// Moves a finished file from the private folder to `to` (replacing it
// whole), copying when they lie on different file systems.
bool move_into(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    auto bytes = media::read_file(from, INT64_MAX);
    return bytes && media::write_atomic(to, *bytes);
}

std::string extension_of(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

extern "C" char* tl_pdf_text(const char* path) try {
    if (!path)
        return nullptr;
    media::PrivateDir dir;
    QPdfDocument doc;
    if (!dir.ok() || !open_pdf(doc, path, dir, "in.pdf"))
        return nullptr;
    QString all;
    for (int page = 0; page < doc.pageCount(); ++page) {
        if (page)
            all += '\n';
        all += doc.getAllText(page).text();
    }
    if (std::string text = trimmed(all); !text.empty())
        return media::dup(text);
    // A scanned document: recognise the text of its first pages.
    std::string joined;
    for (int page = 0; page < std::min(doc.pageCount(), kOcrPages); ++page) {
        const QSizeF points = doc.pagePointSize(page);
        const double scale = kOcrSide / std::max({points.width(), points.height(), 1.0});
        const QSize pixels(std::clamp(int(std::lround(points.width() * scale)), 1, kOcrSide),
                           std::clamp(int(std::lround(points.height() * scale)), 1, kOcrSide));
        const QImage image = doc.render(page, pixels);
        const std::string text = media::recognize(image);
        if (!text.empty())
            joined += (joined.empty() ? "" : "\n\n") + text;
    }
    return joined.empty() ? nullptr : media::dup(joined);
} catch (...) {
    return tl_boundary::failed<char*>("tl_pdf_text", nullptr);
}

extern "C" char* tl_images_to_pdf(const char* paths, const char* out) try {
    static const char kNone[] = "None of these could be read.";
    static const char kUnsaved[] = "The PDF couldn't be saved.";
    if (!paths || !out)
        return media::dup(std::string(kNone));
    media::PrivateDir dir;
    if (!dir.ok())
        return media::dup(std::string(kUnsaved));
    std::vector<std::string> parts;  // file names in the private folder, in order
    int pages = 0;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    auto close_images = [&] {
        if (painter)
            painter->end();
        painter.reset();
        writer.reset();
    };
    std::string list = paths;
    size_t start = 0;
    for (int index = 0; start <= list.size(); ++index) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string path = list.substr(start, end - start);
        start = end + 1;
        if (path.empty())
            continue;
        if (extension_of(path) == "pdf") {
            QPdfDocument doc;
            const std::string name = "in-" + std::to_string(index) + ".pdf";
            if (!open_pdf(doc, path, dir, name))
                continue;
            close_images();
            parts.push_back(name);
            pages += doc.pageCount();
            continue;
        }
        auto image = media::load_image(path);
        if (!image)
            continue;
        // One point per pixel, scaled down to the largest page a PDF allows.
        double w = image->width(), h = image->height();
        const double fit = std::min(1.0, kMaxPagePoints / std::max(w, h));
        w *= fit, h *= fit;
        const QPageSize size(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch);
        if (!painter) {
            const std::string name = "images-" + std::to_string(index) + ".pdf";
            writer = std::make_unique<QPdfWriter>(dir.qpath() + "/" + QString::fromStdString(name));
            writer->setResolution(72);
            writer->setPageMargins(QMarginsF(0, 0, 0, 0));
            writer->setPageSize(size);
            painter = std::make_unique<QPainter>();
            if (!painter->begin(writer.get())) {
                painter.reset();
                writer.reset();
                return media::dup(std::string(kUnsaved));
            }
            parts.push_back(name);
        } else {
            writer->setPageSize(size);
            writer->newPage();
        }
        painter->drawImage(QRectF(0, 0, w, h), *image);
        ++pages;
    }
    close_images();
    if (pages == 0)
        return media::dup(std::string(kNone));
    std::string result = dir.path() + "/" + parts.front();
    if (parts.size() > 1) {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            return media::dup(std::string("Combining PDFs needs qpdf."));
        QStringList args{"--empty", "--pages"};
        for (const std::string& part : parts)
            args << QString::fromStdString(part);
        args << "--"
             << "merged.pdf";
        const media::ChildResult run = media::run_child("qpdf", args, dir.qpath(), kChildMs);
        // 3: finished with warnings.
        if (!run.started || run.timed_out || (run.exit_code != 0 && run.exit_code != 3))
            return media::dup(std::string(kUnsaved));
        result = dir.path() + "/merged.pdf";
    }
    return move_into(result, out) ? nullptr : media::dup(std::string(kUnsaved));
} catch (...) {
    return tl_boundary::failed<char*>("tl_images_to_pdf", ::strdup("The PDF couldn't be saved."));
}

extern "C" char* tl_compress_pdf(const char* in, const char* out) try {
    if (QStandardPaths::findExecutable("gs").isEmpty())
        return media::dup(std::string("Compressing a PDF needs Ghostscript."));
    media::PrivateDir dir;
    QPdfDocument doc;
    if (!in || !dir.ok() || !open_pdf(doc, in, dir, "in.pdf"))
        return media::dup(std::string("That PDF couldn't be read."));
    doc.close();
    static const char kUnsaved[] = "The smaller PDF couldn't be saved.";
    if (!out)
        return media::dup(std::string(kUnsaved));
    // Plain relative names: Ghostscript reads "%" in an output name as a
    // page-number pattern. -dSAFER keeps the document away from other files.
    const media::ChildResult run = media::run_child("gs",
                                                    {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                                     "-dPDFSETTINGS=/screen", "-sOutputFile=small.pdf", "in.pdf"},
                                                    dir.qpath(), kChildMs);
    const std::string small = dir.path() + "/small.pdf";
    struct stat st {};
    if (!run.started || run.timed_out || run.exit_code != 0 || ::stat(small.c_str(), &st) != 0 || st.st_size == 0)
        return media::dup(std::string(kUnsaved));
    return move_into(small, out) ? nullptr : media::dup(std::string(kUnsaved));
} catch (...) {
    return tl_boundary::failed<char*>("tl_compress_pdf", ::strdup("The smaller PDF couldn't be saved."));
}

extern "C" int tl_can_remove_background(void) {
    return 0;
}

extern "C" char* tl_remove_background(const char*, const char*) {
    return media::dup(std::string("Taking out a background isn't available on Linux."));
}
