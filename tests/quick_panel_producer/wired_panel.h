#pragma once
// A launcher panel wired to the result producer as the application wires
// it, searching a real engine over a small home folder.

#include <functional>
#include <memory>

#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "search/fixture.h"

namespace quick_panel::testing {

struct WiredPanel {
    search::testing::Home home;
    Ports ports;
    std::unique_ptr<QuickPanel> panel;

    WiredPanel() {
        home.start();
        set_producer_ports(ports);
        ports.search = [this] { return home.search; };
        ports.close = [](bool) {};
        ports.defer = [](std::function<void()> fn) { fn(); };
        panel = std::make_unique<QuickPanel>(ports, Mode::Normal);
    }
};

}  // namespace quick_panel::testing
