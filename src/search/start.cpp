#include "search/start.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "kestrin/utf8.h"
#include "settings/store.h"

namespace search {

namespace {

std::optional<std::string> index_root(const char* value) {
    if (!value || *value != '/' || !kestrin::utf8::valid(value))
        return std::nullopt;
    std::string_view folder(value);
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    struct stat st {};
    if (folder == "/" || ::stat(value, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return std::string(folder);
}

}  // namespace

StartOptions application_options() {
    StartOptions o;
    const char* home = std::getenv("HOME");
    o.home = home && *home && kestrin::utf8::valid(home) ? home : "/";
    o.index_dir = kestrin::engine::default_index_dir();
    o.frecency_file = settings::data_dir() + "/frecency";
    o.root = index_root(std::getenv("TOLVANE_INDEX_ROOT"));
    return o;
}

kestrin::Result<std::shared_ptr<Search>> start_application() {
    return Search::start(application_options());
}

}  // namespace search
