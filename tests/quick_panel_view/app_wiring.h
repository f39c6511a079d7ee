#pragma once
// The launcher's ports as the application installs them, for tests that drive
// a real panel: the panel never closes, and the search handle has no index,
// so the producer gets none and the files section is left out. Notice cards
// go to `notes` as "title | detail" when it is given.

#include <memory>
#include <string>
#include <vector>

#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "search/search.h"

namespace quick_panel {

inline Ports app_wiring(std::vector<std::string>* notes = nullptr) {
    Note note;
    if (notes)
        note = [notes](const std::string& title, const std::string& detail) {
            notes->push_back(title + " | " + detail);
        };
    Ports p = app_ports(nullptr, std::move(note));
    set_producer_ports(p);
    p.close = [](bool) {};
    p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
    p.produce = [real = p.produce](std::string q, Mode m, const search::Search*, Extra e, const ui::StopFlag& stop) {
        return real(std::move(q), m, nullptr, std::move(e), stop);
    };
    return p;
}

}  // namespace quick_panel
