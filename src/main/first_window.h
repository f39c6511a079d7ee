#pragma once
// What opens at the end of start-up, from the URLs that arrived during
// launch, the command-line folder and whether onboarding has been done.
//
//   URLs waiting       -> their windows; onboarding 700 ms later unless done
//   no folder, not onboarded -> the onboarding window alone
//   a folder           -> a window on it; onboarding later unless done
//   no folder, onboarded -> a window on the new-window folder, or none
//                           when the launch only asked for Quick Open

namespace startup {

enum class FirstOpen { Urls, OnboardingAlone, Folder, NewWindowFolder, Nothing };

struct FirstWindowPlan {
    FirstOpen open;
    bool delayed_onboarding;
    bool operator==(const FirstWindowPlan&) const = default;
};

FirstWindowPlan plan_first_window(bool urls_waiting, bool have_folder, bool onboarded, bool quick_open_only = false);

// Milliseconds between the first window and the delayed onboarding window.
inline constexpr int kOnboardingDelayMs = 700;

}  // namespace startup
