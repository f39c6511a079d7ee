#include "main/args.h"

#include <climits>
#include <cstdlib>

namespace startup {

std::optional<std::string> first_folder(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("-psn", 0) == 0)
            continue;
        if (!arg.empty() && arg[0] == '-') {
            ++i;  // the option's value
            continue;
        }
        char resolved[PATH_MAX];
        if (!arg.empty() && ::realpath(arg.c_str(), resolved))
            return std::string(resolved);
        return arg;
    }
    return std::nullopt;
}

std::optional<std::string> quick_open_request(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--quick-open")
            continue;
        if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0)
            return args[i + 1];
        return std::string();
    }
    return std::nullopt;
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i)
        out.emplace_back(argv[i]);
    return out;
}

}  // namespace startup
