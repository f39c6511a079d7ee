#include "media/media_fixtures.h"

#include <QBuffer>
#include <QPdfDocument>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace media_test {

std::string pdf_with_text(const std::vector<std::vector<PdfLine>>& pages, double width, double height) {
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content
    // stream per page.
    std::vector<std::string> objects;
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    char box[128];
    std::snprintf(box, sizeof box, "[0 0 %g %g]", width, height);
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string content;
        for (const PdfLine& line : pages[i]) {
            char head[128];
            std::snprintf(head, sizeof head, "BT /F1 %g Tf %g %g Td (", line.size, line.x, line.y);
            content += head + line.text + ") Tj ET\n";
        }
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                          " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

QImage render_page(const std::string& pdf_path, int page, int side) {
    QPdfDocument doc;
    doc.load(QString::fromStdString(pdf_path));
    const QSizeF points = doc.pagePointSize(page);
    const double scale = side / std::max(points.width(), points.height());
    QImage image = doc.render(page, QSize(int(points.width() * scale), int(points.height() * scale)));
    // Rendered pages are transparent where nothing is drawn: put them on paper.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int a = qAlpha(p);
            auto mix = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
            paper.setPixel(x, y, qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p))));
        }
    return paper;
}

std::string png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string text_or_none(char* text) {
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text ? std::string(text) : std::string("<none>");
}

std::string write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace media_test
