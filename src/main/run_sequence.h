#pragma once
// The run sequence: everything start-up installs once the application object
// exists, as a fixed list of named steps run in order on the main thread.
// Each feature of the application wires itself in by giving its step a body
// (see steps.cpp); steps without a body are passed over. run() answers the
// names of the steps that ran, in order, which tests check.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/channel.h"

namespace search {
class Search;
}

namespace startup {

using UrlBatch = std::vector<std::string>;

// What main hands to the run sequence.
struct StartState {
    std::optional<std::string> first_folder;
    bool quick_open = false;  // the launch asked for Quick Open
    std::shared_ptr<search::Search> search;  // null: search is off
    std::optional<ui::Receiver<UrlBatch>> urls;
    std::vector<std::string> waiting_urls;  // filled by the "waiting urls" step
    bool onboarding_shown = false;          // the first window was the onboarding window alone
};

// The steps up to "activation" make the first window and what it needs; the
// rest install the background services and run once that window has been
// shown (start_after_first_window, steps.h), so none of them holds it up.
inline constexpr std::array<std::string_view, 34> kSteps = {
    "component kit",
    "fonts",
    "theme",
    "settings",
    "search handle",
    "file-manager keys",
    "browser-window keys",
    "browser module",
    "quick actions",
    "application keys",
    "application actions",
    "updater",
    "about actions",
    "menu bar",
    "waiting urls",
    "first window",
    "delayed onboarding",
    "later urls",
    "activation",
    // After the first window:
    "appearance watcher",
    "status item",
    "finder takeover",
    "global hot keys",
    "launcher hot keys",
    "screenshot hot keys",
    "screenshot history",
    "continuity camera",
    "clipboard history",
    "window snapping",
    "snippet expansion",
    "archive cache",
    "desktop tidying",
    "installed applications",
    "drawables",
};
// The number of steps that run before the first window is shown.
inline constexpr std::size_t kFirstWindowSteps = 19;
static_assert(kSteps[kFirstWindowSteps - 1] == "activation");

using StepBody = std::function<void(StartState&)>;

class RunSequence {
public:
    // Gives the named step its body, replacing an earlier one. False for a
    // name that isn't one of kSteps.
    bool provide(std::string_view step, StepBody body);
    bool has(std::string_view step) const;
    // Runs the steps with a body in kSteps order; their names, in order.
    std::vector<std::string> run(StartState& state) const;
    // The same for the steps up to the first window, and for the rest.
    std::vector<std::string> run_first(StartState& state) const;
    std::vector<std::string> run_later(StartState& state) const;

private:
    std::vector<std::string> run_range(StartState& state, std::size_t from, std::size_t to) const;
    std::array<StepBody, kSteps.size()> bodies_;
};

}  // namespace startup
