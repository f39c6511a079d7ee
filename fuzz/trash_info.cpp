// .trashinfo files: the first byte puts the item in the home trash or in a
// top-directory trash; the rest is its info file. The origin read back must
// be an absolute path without NUL bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/check.h"
#include "native/tl_trash_info.h"

namespace {

struct Trashes {
    std::string root, home_item, home_info, volume_item, volume_info;
};

void write(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fuzz::check(static_cast<bool>(out.flush()), "writing a trash file");
}

// A private home trash ($XDG_DATA_HOME points into it) and a top-directory
// trash, each holding one item; removed at exit (never destroyed, so the exit
// handler can still read it).
const Trashes& trashes() {
    static const Trashes& made = *new Trashes([] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz-trash-XXXXXX";
        fuzz::check(::mkdtemp(templ.data()) != nullptr, "a temporary folder");
        Trashes t;
        t.root = templ;
        ::setenv("XDG_DATA_HOME", (t.root + "/data").c_str(), 1);
        const std::string home = t.root + "/data/Trash";
        const std::string volume = t.root + "/volume/.Trash-" + std::to_string(::geteuid());
        for (const std::string& trash : {home, volume}) {
            std::filesystem::create_directories(trash + "/files");
            std::filesystem::create_directories(trash + "/info");
            write(trash + "/files/item", "x");
        }
        t.home_item = home + "/files/item";
        t.home_info = home + "/info/item.trashinfo";
        t.volume_item = volume + "/files/item";
        t.volume_info = volume + "/info/item.trashinfo";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(trashes().root, ec);
        });
        return t;
    }());
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Trashes& t = trashes();
    const bool volume = data[0] & 1;
    write(volume ? t.volume_info : t.home_info, fuzz::text_of(data + 1, size - 1));
    char* origin = tl_trash_origin((volume ? t.volume_item : t.home_item).c_str());
    if (origin) {
        fuzz::check(origin[0] == '/', "the origin is an absolute path");
        ::free(origin);
    }
    return 0;
}
