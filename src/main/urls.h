#pragma once
// Opened URLs: file:// URLs handed to the application (a second launch, the
// desktop's "open with") become windows, one per URL, in order.
//
// Only "file://" URLs whose host is empty or "localhost" are acted on; the
// path is percent-decoded byte by byte ("%" followed by two hex digits; any
// other "%" stays) and a decoded NUL byte rejects the URL. A folder that is
// not a package opens on itself; a file, a package or a missing path opens
// its enclosing folder with the item selected.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace startup {

// The decoded path of a file URL, or none when the URL isn't acted on.
std::optional<std::string> file_url_path(std::string_view url);
// A file URL for a path, escaped byte by byte.
std::string file_url(std::string_view path);

struct OpenRequest {
    std::string folder;
    std::optional<std::string> item;  // selected in the window
    bool operator==(const OpenRequest&) const = default;
};

// The windows a batch of URLs opens. `is_package` tells folders shown as one
// item (application bundles and the like).
std::vector<OpenRequest> url_requests(const std::vector<std::string>& urls,
                                      const std::function<bool(const std::string&)>& is_package);

}  // namespace startup
