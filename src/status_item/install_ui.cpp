#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <deque>

#include "macos/sound.h"
#include "native/tl_status.h"
#include "status_item/install.h"
#include "status_item/status_item.h"

namespace status_item {

namespace {

// Row records point into these strings for as long as the call needs them.
struct RowRecords {
    std::deque<std::string> texts;
    std::vector<TLStatusRow> records;
    explicit RowRecords(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            TLStatusRow r{};
            if (row.title)
                r.title = texts.emplace_back(*row.title).c_str();
            if (row.symbol)
                r.symbol = texts.emplace_back(*row.symbol).c_str();
            r.tag = row.tag;
            records.push_back(r);
        }
    }
};

void on_chosen(int64_t tag) {
    choose(static_cast<int32_t>(tag));
}

}  // namespace

void install() {
    auto& a = actions();
    a.set_live_rows = [](const std::vector<Row>& rows) {
        RowRecords records(rows);
        tl_status_extra(records.records.data(), static_cast<int32_t>(records.records.size()));
    };
    a.set_title = [](const std::string& text) { tl_status_title(text.c_str()); };
    a.play_sound = [](const std::string& name, int count) { macos::play_sound(name, count); };
    a.schedule_turn = [](int wait_ms) { QTimer::singleShot(wait_ms, QCoreApplication::instance(), [] { turn(); }); };
    const char* home = std::getenv("HOME");
    RowRecords records(fixed_rows(home && *home ? home : "/"));
    tl_status_item_install(records.records.data(), static_cast<int32_t>(records.records.size()), &on_chosen, "Tolvane");
    refresh();
}

}  // namespace status_item
