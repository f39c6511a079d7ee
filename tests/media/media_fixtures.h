#pragma once
// Small generated inputs for the media tests: PDFs with a text layer (the
// standard Helvetica font, so no font files are needed), their pages as
// images (rendered with Qt PDF), and PNG bytes.

#include <QImage>
#include <string>
#include <vector>

namespace media_test {

// A line of text on a page, at (x, y) points from the bottom-left corner.
struct PdfLine {
    double x = 72, y = 700;
    double size = 24;
    std::string text;  // ASCII without parentheses or backslashes
};

// A PDF of pages of `width` × `height` points, each with its lines.
std::string pdf_with_text(const std::vector<std::vector<PdfLine>>& pages, double width = 612, double height = 792);

// Page `page` of the PDF file rendered `side` pixels on its longer side.
QImage render_page(const std::string& pdf_path, int page, int side);

// PNG bytes of an image.
std::string png(const QImage& image);

// A string the callee allocated with malloc, freed here; "<none>" for null.
std::string text_or_none(char* text);

// Writes bytes to a file; its path.
std::string write_file(const std::string& path, const std::string& bytes);

}  // namespace media_test
