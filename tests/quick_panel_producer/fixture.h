#pragma once
// What the producer tests share: a fixture of desktop entries, the sources
// pointing at it, and readers of the output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/installed.h"
#include "awake/awake.h"
#include "quick_panel/producer.h"
#include "support/temp_dir.h"

namespace quick_panel::testing {

struct Fixture {
    testing_support::TempDir tmp;
    apps::Folders folders;
    Sources sources;
    std::vector<recent::Chosen> recents;
    // The applications the Commands list finds running; no Wi-Fi, no Bluetooth.
    std::vector<apps::Running> running;

    Fixture() {
        folders.data_dirs = {tmp / "data"};
        folders.locale = "C";
        sources.installed = [this] { return std::make_shared<const std::vector<apps::App>>(apps::scan(folders)); };
        sources.recents = [this] { return recents; };
        sources.zone = "offset:3600";
        sources.locale = "en_US";
        sources.currency = std::optional<std::string>("USD");
        CommandReads reads;
        reads.wifi = [] { return -1; };
        reads.bluetooth_allowed = [] { return -1; };
        reads.bluetooth = [] { return -1; };
        reads.bluetooth_inputs = [] { return std::vector<std::string>{}; };
        reads.running = [this] { return running; };
        reads.awake = [] { return awake::state(); };
        sources.commands = reads;
    }
    std::string app(std::string_view id, std::string_view name) const {
        return tmp.write("data/applications/" + std::string(id),
                         "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=/bin/true\n");
    }
    Output run(std::string_view query, Extra extra = {}, const search::Search* search = nullptr) const {
        return produce(query, Mode::Normal, search, std::move(extra), ui::StopFlag(), sources);
    }
};

inline std::vector<std::string> titles(const Output& out) {
    std::vector<std::string> v;
    for (const auto& s : out.sections)
        v.push_back(std::string(s.title.view()));
    return v;
}

// The section a row sits in.
inline std::string section_of(const Output& out, std::size_t row) {
    std::string title;
    for (const auto& s : out.sections)
        if (s.start <= row)
            title = std::string(s.title.view());
    return title;
}

// The rows of one section, as their shown titles.
inline std::vector<std::string> rows_of(const Output& out, std::string_view section) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < out.items.size(); ++i) {
        if (section_of(out, i) != section)
            continue;
        const Item& item = out.items[i];
        if (auto* a = item.as<Item::Answer>())
            v.push_back(a->title);
        else if (auto* c = item.as<Item::Command>())
            v.push_back(c->command.title);
        else if (auto* p = item.as<Item::App>())
            v.push_back("app:" + std::string(p->entry.name.view()));
        else if (auto* f = item.as<Item::File>())
            v.push_back(f->entry.path);
    }
    return v;
}

// The titles and details of the answer and command rows.
struct Rows {
    std::vector<std::string> titles, details;
};

inline Rows read(const Items& items) {
    Rows r;
    for (const auto& i : items) {
        if (const auto* a = i.as<Item::Answer>()) {
            r.titles.push_back(a->title);
            r.details.push_back(a->detail);
        } else if (const auto* c = i.as<Item::Command>()) {
            r.titles.push_back(c->command.title);
            r.details.push_back(c->command.subtitle);
        }
    }
    return r;
}

}  // namespace quick_panel::testing
