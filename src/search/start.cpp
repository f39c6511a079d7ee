#include "search/start.h"

#include <cstdlib>

#include "kestrin/utf8.h"
#include "settings/store.h"

namespace search {

StartOptions application_options() {
    StartOptions o;
    const char* home = std::getenv("HOME");
    o.home = home && *home && kestrin::utf8::valid(home) ? home : "/";
    o.index_dir = kestrin::engine::default_index_dir();
    o.frecency_file = settings::data_dir() + "/frecency";
    return o;
}

kestrin::Result<std::shared_ptr<Search>> start_application() {
    return Search::start(application_options());
}

}  // namespace search
