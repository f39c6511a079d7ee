#pragma once
// Opens a file by its byte path for Qt's readers, so names that are not UTF-8
// work (a QString path would lose those bytes).

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <memory>
#include <string>

namespace icons {

inline std::unique_ptr<QFile> open_bytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

}  // namespace icons
