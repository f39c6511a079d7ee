#include "quick_panel/item.h"

namespace quick_panel {

Mode mode_from(std::uint8_t value) {
    return value <= 3 ? static_cast<Mode>(value) : Mode::Normal;
}

float Line::height() const {
    struct {
        float operator()(const Header&) const { return 30; }
        float operator()(const Row&) const { return 40; }
        float operator()(const Sized& s) const { return s.height; }
        float operator()(const Grid&) const { return 58; }
    } visit;
    return std::visit(visit, value);
}

bool Line::shows(std::size_t row) const {
    if (auto* r = std::get_if<Row>(&value))
        return r->index == row;
    if (auto* s = std::get_if<Sized>(&value))
        return s->index == row;
    if (auto* g = std::get_if<Grid>(&value))
        return row >= g->start && row < g->end;
    return false;
}

}  // namespace quick_panel
