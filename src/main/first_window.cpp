#include "main/first_window.h"

namespace startup {

FirstWindowPlan plan_first_window(bool urls_waiting, bool have_folder, bool onboarded) {
    if (urls_waiting)
        return {FirstOpen::Urls, !onboarded};
    if (!have_folder && !onboarded)
        return {FirstOpen::OnboardingAlone, false};
    if (have_folder)
        return {FirstOpen::Folder, !onboarded};
    return {FirstOpen::NewWindowFolder, false};
}

}  // namespace startup
