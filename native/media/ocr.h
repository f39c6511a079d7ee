#pragma once
// Text recognition with Tesseract, and the reading order of recognised lines.

#include <QImage>
#include <string>
#include <vector>

namespace media {

// A recognised line with its box normalised to the image (0–1, origin at the
// bottom left, y up).
struct TextLine {
    std::string text;
    double x = 0, y = 0, width = 0, height = 0;
};

// True when `a` reads before `b`: when their vertical centres lie more than
// half the smaller height apart the higher one first, else the one further
// left (equal left edges: not before).
bool reads_before(const TextLine& a, const TextLine& b);

// The lines in reading order. An insertion sort: the comparison above is not
// transitive for lines of uneven heights, which std::sort does not allow.
void sort_reading_order(std::vector<TextLine>& lines);

// The recognised lines of the image in reading order, joined with "\n";
// empty when there are none or the engine couldn't start.
std::string recognize(const QImage& image);

}  // namespace media
