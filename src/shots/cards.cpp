#include "shots/cards.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace shots {

namespace {
constexpr std::uint32_t kOrange = 0xff9f0a, kGreen = 0x30d158, kRed = 0xff453a, kBlue = 0x0a84ff;

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (text.find(w) != std::string::npos)
            return true;
    return false;
}
}  // namespace

double note_height(std::string_view detail) {
    return QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size())).trimmed().isEmpty() ? 60 : 78;
}

double note_width(double visible_width) {
    return std::min(std::max(visible_width / 5, 360.0), 440.0);
}

double stack_offset(const std::vector<double>& open_heights) {
    double sum = 0;
    for (double h : open_heights)
        sum += h + kStackGap;
    return sum;
}

Box card_frame(const Box& visible, bool notice, double height, double offset) {
    const double width = notice ? note_width(visible.width) : kShotWidth;
    const double margin = notice ? 0 : kShotMargin;
    Box frame;
    frame.width = width + 2 * margin;
    frame.height = height + 2 * margin;
    frame.x = visible.x + visible.width - frame.width - (kEdge - margin);
    frame.y = visible.y + visible.height - frame.height - (kEdge - margin) - offset;
    return frame;
}

double thumb_height(std::int64_t w, std::int64_t h, double fallback) {
    if (w <= 0)
        return fallback;
    const double height = static_cast<double>(h) * 240.0 / static_cast<double>(w);
    return std::min(std::max(height, 90.0), 160.0);
}

Icon note_icon(std::string_view title, bool has_action) {
    const std::string t = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toLower().toStdString();
    if (has_action || contains_any(t, {"couldn't", "off limits", "didn't", "no ", "not "}))
        return {"exclamationmark.triangle.fill", kOrange};
    if (contains_any(t, {"copied", "added", "connected", "saved", "allowed", "set", "sound on", "ran ", "done",
                         "stopped", "cancelled"}))
        return {"checkmark", kGreen};
    if (contains_any(t, {"time's up", "alarm"}))
        return {"bell.fill", kRed};
    return {"info", kBlue};
}

std::string length_label(std::uint64_t seconds) {
    char buf[48];
    if (seconds <= 3599)
        std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    return buf;
}

double ease_out_quint(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - std::pow(1 - t, 5);
}

Box pin_frame(const Box& display, std::int64_t w, std::int64_t h, double scale) {
    if (w <= 0 || h <= 0) {
        w = 800, h = 600, scale = 2;
    }
    if (std::isnan(scale) || scale < 1)
        scale = 1;
    const double iw = static_cast<double>(w) / scale, ih = static_cast<double>(h) / scale;
    double fit = 1;
    for (double q : {0.6 * display.width / iw, 0.6 * display.height / ih})
        if (!std::isnan(q))
            fit = std::min(fit, q);
    Box frame;
    frame.width = iw * fit + 32;
    frame.height = ih * fit + 32;
    frame.x = display.x + display.width / 2 - frame.width / 2;
    frame.y = display.y + display.height / 2 - frame.height / 2;
    return frame;
}

std::string copied_lines_title(std::string_view text) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && i + 1 < text.size())
            ++lines;
    return lines == 1 ? "Copied the Text" : "Copied " + std::to_string(lines) + " Lines";
}

std::optional<std::uint32_t> swatch_of(std::string_view color) {
    while (!color.empty() && color.front() == '#')
        color.remove_prefix(1);
    if (color.empty() || color.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : color) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

CodeNotice code_notice(std::string_view payload) {
    if (payload.starts_with("https://") || payload.starts_with("http://"))
        return {"Copied the Link", true};
    return {"Copied What It Says", false};
}

}  // namespace shots
