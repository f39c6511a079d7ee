#include "main/urls.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "native/tl_text.h"

namespace startup {

std::optional<std::string> file_url_path(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() <= 6 || url.substr(0, kScheme.size()) != kScheme)
        return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    // The host: empty or "localhost"; anything else names another machine.
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if ((!host.empty() && host != "localhost") || slash == std::string_view::npos)
        return std::nullopt;
    std::string path = tl_internal::percent_decode(rest.substr(slash));
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::string file_url(std::string_view path) {
    return tl_internal::file_uri(path);
}

std::vector<OpenRequest> url_requests(const std::vector<std::string>& urls,
                                      const std::function<bool(const std::string&)>& is_package) {
    std::vector<OpenRequest> out;
    for (const auto& url : urls) {
        auto decoded = file_url_path(url);
        if (!decoded)
            continue;
        std::string path = *decoded;
        std::string whole = path;
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            whole = resolved;
        struct stat st;
        if (::stat(whole.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !is_package(whole)) {
            out.push_back({whole, std::nullopt});
            continue;
        }
        // The enclosing folder, resolved, with the item selected in it as
        // named (a link stays the link); "/" has none.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") {
            path = whole;
        } else {
            std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
            if (::realpath(folder.c_str(), resolved))
                folder = resolved;
            path = (folder == "/" ? std::string() : folder) + "/" + name;
        }
        slash = path.rfind('/');
        if (slash == std::string::npos || path == "/")
            continue;
        out.push_back({slash == 0 ? std::string("/") : path.substr(0, slash), path});
    }
    return out;
}

}  // namespace startup
