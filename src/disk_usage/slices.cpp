#include "disk_usage/slices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace disk_usage {

namespace {

constexpr float kHues[10] = {0.58f, 0.76f, 0.92f, 0.07f, 0.13f, 0.33f, 0.50f, 0.67f, 0.00f, 0.42f};
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

std::pair<float, float> point(const Geometry& g, float turn, float radius) {
    const float a = turn * kTau - std::numbers::pi_v<float> / 2;
    return {g.cx + std::cos(a) * radius, g.cy + std::sin(a) * radius};
}

}  // namespace

namespace slices {

float hue_of(std::size_t i) {
    return kHues[i % 10];
}

style::Hsla color_of(std::uint64_t ring, bool coloured, bool dark, float hue) {
    const float f = static_cast<float>(ring) - 1;
    if (!coloured)
        return {0, 0, std::min((dark ? 0.42f : 0.62f) + 0.04f * f, 1.0f), 1};
    const float s = std::min(std::max(0.72f - 0.07f * f, 0.25f), 1.0f);
    const float l = std::min((dark ? 0.52f : 0.55f) + 0.05f * f, 1.0f);
    return {std::clamp(hue, 0.0f, 1.0f), s, l, 1};
}

void add(const usage::Node& node, std::uint64_t depth, bool coloured, bool dark, std::vector<Slice>& out, float start,
         float end, float hue) {
    if (depth >= 7 || node.bytes == 0 || node.children.empty())
        return;
    float p = start;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const usage::Node& child = node.children[i];
        const bool colour = depth == 1 ? child.is_folder : coloured && child.is_folder;
        const float h = depth == 1 ? hue_of(i) : hue;
        const double ratio = static_cast<double>(child.bytes) / static_cast<double>(node.bytes);
        const float span = (end - start) * static_cast<float>(ratio);
        if (span >= kSmallest) {
            out.push_back({child.path, depth, color_of(depth, colour, dark, h), p, p + span});
            add(child, depth + 1, colour, dark, out, p, p + span, h);
        }
        p += span;
    }
}

std::vector<Slice> of_tree(const usage::Node& root, bool dark) {
    std::vector<Slice> out;
    add(root, 1, false, dark, out, 0.0f, 1.0f, 0.0f);
    return out;
}

}  // namespace slices

Geometry Geometry::of(const Bounds& b) {
    Geometry g;
    const float side = std::min(b.width, b.height);
    g.outer = side / 2 - 12;
    g.hole = 0.3f * g.outer;
    g.ring = (g.outer - g.hole) / 6;
    g.cx = b.x + b.width / 2;
    g.cy = b.y + b.height / 2;
    return g;
}

Hit hit_test(const Bounds& bounds, const std::vector<Slice>& slices, float x, float y) {
    const Geometry g = Geometry::of(bounds);
    const float dx = x - g.cx, dy = y - g.cy;
    const float distance = std::hypot(dx, dy);
    if (distance < g.hole)
        return {Hit::Centre, 0};
    if (slices.empty() || !(g.ring > 0))
        return {Hit::Miss, 0};
    float t = std::atan2(dy, dx) / kTau + 0.25f;
    t -= std::floor(t);
    if (t >= 1.0f)
        t = 0.0f;
    const double ring = std::floor((distance - g.hole) / g.ring) + 1;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const Slice& s = slices[i];
        if (static_cast<double>(s.ring) == ring && s.start <= t && t < s.end)
            return {Hit::Slice, i};
    }
    return {Hit::Miss, slices.size()};
}

std::vector<std::pair<float, float>> outline(const Geometry& g, const Slice& s) {
    const float r_out = g.hole + g.ring * static_cast<float>(s.ring) - 1;
    const float r_in = g.hole + g.ring * static_cast<float>(s.ring - 1) + 1;
    const float inset = r_out > 0 ? std::min(0.6f / r_out / kTau, (s.end - s.start) / 4) : 0.0f;
    const float a = s.start + inset, b = s.end - inset;
    const int n = std::max(static_cast<int>(std::ceil((b - a) * 240)), 2);
    std::vector<std::pair<float, float>> out;
    out.reserve(static_cast<std::size_t>(2 * (n + 1)));
    for (int k = 0; k <= n; ++k)
        out.push_back(point(g, a + (b - a) * static_cast<float>(k) / static_cast<float>(n), r_out));
    for (int k = n; k >= 0; --k)
        out.push_back(point(g, a + (b - a) * static_cast<float>(k) / static_cast<float>(n), r_in));
    return out;
}

std::vector<std::pair<float, float>> hole_outline(const Geometry& g) {
    std::vector<std::pair<float, float>> out;
    out.reserve(96);
    for (int k = 0; k < 96; ++k)
        out.push_back(point(g, static_cast<float>(k) / 96, g.hole - 3));
    return out;
}

bool at_or_below(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace disk_usage
