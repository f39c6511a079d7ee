#include "native/process_name.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace process_name {

std::string whole(const std::string& proc, const std::string& exe) {
    namespace fs = std::filesystem;
    constexpr std::size_t kKept = 15;
    std::string comm;
    std::getline(std::ifstream(proc + "/comm"), comm);
    if (comm.size() < kKept)
        return comm;
    std::vector<std::string> names;
    std::ifstream cmdline(proc + "/cmdline", std::ios::binary);
    std::string arg;
    for (int i = 0; i < 2 && std::getline(cmdline, arg, '\0'); ++i)
        names.push_back(fs::path(arg).filename().string());
    names.push_back(fs::path(exe).filename().string());
    for (const std::string& name : names)
        if (name.size() > comm.size() && name.starts_with(comm))
            return name;
    return comm;
}

}  // namespace process_name
