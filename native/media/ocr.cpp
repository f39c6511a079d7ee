// Text recognition: Tesseract's LSTM engine, one text line per result.

#include "native/media/ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QLocale>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

#include "native/boundary.h"
#include "native/media/media_files.h"
#include "native/media/tl_media.h"
#include "native/tl_language.h"

// Tesseract parallelises with OpenMP, whose idle threads spin: on a busy
// machine a page takes many times longer than on one thread. No active
// parallel levels keeps its regions on the calling thread. Weak, so that a
// Tesseract built without OpenMP links too.
extern "C" void omp_set_max_active_levels(int) __attribute__((weak));

namespace media {

bool reads_before(const TextLine& a, const TextLine& b) {
    const double ca = a.y + a.height / 2, cb = b.y + b.height / 2;
    if (std::abs(ca - cb) > std::min(a.height, b.height) / 2)
        return ca > cb;
    return a.x < b.x;
}

void sort_reading_order(std::vector<TextLine>& lines) {
    for (size_t i = 1; i < lines.size(); ++i)
        for (size_t j = i; j > 0 && reads_before(lines[j], lines[j - 1]); --j)
            std::swap(lines[j], lines[j - 1]);
}

namespace {

// "deu+eng" style list of the preferred languages whose data is installed;
// "eng" when none is.
std::string languages(tesseract::TessBaseAPI& probe) {
    std::vector<std::string> installed;
    probe.GetAvailableLanguagesAsVector(&installed);
    const std::set<std::string> have(installed.begin(), installed.end());
    std::string list;
    std::set<std::string> taken;
    std::unique_ptr<char, decltype(&std::free)> preferred(tl_preferred_languages(), &std::free);
    const QStringList codes = QString::fromUtf8(preferred ? preferred.get() : "").split(',', Qt::SkipEmptyParts);
    for (const QString& code : codes) {
        const QLocale locale(code);
        if (locale.language() == QLocale::C)
            continue;
        const std::string name = QLocale::languageToCode(locale.language(), QLocale::ISO639Part2T).toStdString();
        if (have.count(name) && taken.insert(name).second)
            list += (list.empty() ? "" : "+") + name;
    }
    return list.empty() ? "eng" : list;
}

}  // namespace

std::string recognize(const QImage& source) {
    if (source.isNull())
        return {};
    // Transparent parts read as white paper.
    QImage gray(source.size(), QImage::Format_Grayscale8);
    gray.fill(Qt::white);
    {
        QPainter painter(&gray);
        painter.drawImage(0, 0, source);
    }
    // The setting belongs to this thread, which runs the recognition.
    if (omp_set_max_active_levels)
        omp_set_max_active_levels(0);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return {};
    const std::string wanted = languages(*api);
    if (wanted != "eng") {
        api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(nullptr, wanted.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
            return {};
    }
    api->SetVariable("debug_file", "/dev/null");
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api->SetSourceResolution(300);
    if (api->Recognize(nullptr) != 0)
        return {};
    std::vector<TextLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    const double w = gray.width(), h = gray.height();
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!text || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            std::string line = text.get();
            while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
                line.pop_back();
            while (!line.empty() && line.front() == ' ')
                line.erase(line.begin());
            if (line.empty())
                continue;
            lines.push_back({line, left / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->End();
    sort_reading_order(lines);
    std::string joined;
    for (const TextLine& line : lines)
        joined += (joined.empty() ? "" : "\n") + line.text;
    return joined;
}

}  // namespace media

extern "C" char* tl_recognize_text(const char* path) try {
    if (!path)
        return nullptr;
    auto image = media::load_image(path);
    if (!image)
        return nullptr;
    const std::string text = media::recognize(*image);
    return text.empty() ? nullptr : media::dup(text);
} catch (...) {
    return tl_boundary::failed<char*>("tl_recognize_text", nullptr);
}

extern "C" int tl_image_info(const char* path, int32_t* width, int32_t* height, double* scale) try {
    if (!path)
        return 0;
    auto bytes = media::read_file(path);
    if (!bytes)
        return 0;
    auto image = media::decode_image(*bytes);
    if (!image || image->width() <= 0)
        return 0;
    if (width)
        *width = image->width();
    if (height)
        *height = image->height();
    if (scale) {
        // Qt gives a file without a stored resolution its default one; that
        // (and a missing one) counts as none.
        const int dpm = image->dotsPerMeterX();
        const double dpi = dpm * 0.0254;
        *scale = dpm == QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX() || dpi < 1 ? 1.0 : dpi / 72.0;
    }
    return 1;
} catch (...) {
    return tl_boundary::failed<int>("tl_image_info", 0);
}
