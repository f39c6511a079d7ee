#include "main/first_window.h"

namespace startup {

FirstWindowPlan plan_first_window(bool urls_waiting, bool have_folder, bool onboarded, bool quick_open_only) {
    if (urls_waiting)
        return {FirstOpen::Urls, !onboarded};
    if (!have_folder && !onboarded)
        return {FirstOpen::OnboardingAlone, false};
    if (have_folder)
        return {FirstOpen::Folder, !onboarded};
    // A window opened beside the launcher would take the focus from it.
    if (quick_open_only)
        return {FirstOpen::Nothing, false};
    return {FirstOpen::NewWindowFolder, false};
}

}  // namespace startup
