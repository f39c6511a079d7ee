// Image files from outside: the bytes are written as a file and handed to the
// image functions, which must answer failure or a consistent result.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/check.h"
#include "native/media/tl_media.h"

namespace {

// Removed at exit (never destroyed, so the exit handler can still read it).
const std::string& folder() {
    static const std::string& made = *new std::string([] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz-media-XXXXXX";
        fuzz::check(::mkdtemp(templ.data()) != nullptr, "a temporary folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return templ;
    }());
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = folder() + "/in.img", out = folder() + "/out.png";
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        fuzz::check(static_cast<bool>(file.flush()), "writing the input");
    }
    std::int32_t width = 0, height = 0;
    double scale = 0;
    const bool image = tl_image_info(in.c_str(), &width, &height, &scale);
    if (image)
        fuzz::check(width > 0 && height > 0 && scale > 0, "an image has a size and a scale");
    // Pixelating decodes the same way: it works exactly for images.
    fuzz::check(bool(tl_pixelate_file(in.c_str(), out.c_str(), 4)) == image, "pixelate agrees with image info");
    if (char* codes = tl_read_qr(in.c_str())) {
        fuzz::check(image && codes[0] != '\0', "codes come only out of images");
        ::free(codes);
    }
    return 0;
}
