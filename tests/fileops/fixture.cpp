#include "fileops/fixture.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace fileops_test {

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (struct dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool no_temp_in(const std::string& folder) {
    for (const std::string& name : names_in(folder))
        if (name.starts_with(".tolvane-tmp-"))
            return false;
    return true;
}

kestrin::Result<std::string> FolderTrash::trash(const std::string& path) {
    if (!fail_text.empty())
        return kestrin::Error(kestrin::ErrorCode::Io, fail_text);
    ::mkdir(folder_.c_str(), 0700);
    std::string to = folder_ + "/" + std::to_string(++count_);
    if (::rename(path.c_str(), to.c_str()) != 0)
        return fileops::sys_error(errno);
    return to;
}

}  // namespace fileops_test
