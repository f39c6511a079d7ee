#include "macos/sound.h"

#include "macos/bridge.h"
#include "native/tl_status.h"

namespace macos {

void play_sound(std::string_view name, int count) {
    const auto c = CString::of(name);
    tl_play_sound(c ? c->get() : "", count);
}

}  // namespace macos
