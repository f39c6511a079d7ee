// Screenshot render requests: the input is the request's JSON with "@IMAGE" and "@OUT" standing
// for a small screenshot and the output file. The answer must be null or one
// of the renderer's three sentences.
#include <stdlib.h>

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/check.h"
#include "native/media/tl_media.h"

namespace {

struct Files {
    std::string root, image, out;
};

// Removed at exit (never destroyed, so the exit handler can still read it).
const Files& files() {
    static const Files& made = *new Files([] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz-render-XXXXXX";
        fuzz::check(::mkdtemp(templ.data()) != nullptr, "a temporary folder");
        Files f{templ, templ + "/shot.png", templ + "/out.png"};
        QImage shot(24, 16, QImage::Format_RGB32);
        shot.fill(qRgb(40, 90, 200));
        fuzz::check(shot.save(QString::fromStdString(f.image), "PNG"), "writing the screenshot");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(files().root, ec);
        });
        return f;
    }());
    return made;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Specs are texts: the bridge takes NUL-terminated strings.
    std::string spec(reinterpret_cast<const char*>(data), size);
    spec = spec.substr(0, spec.find('\0'));
    replace_all(spec, "@IMAGE", files().image);
    replace_all(spec, "@OUT", files().out);
    char* answer = tl_render_shot(spec.c_str());
    if (answer) {
        const std::string text = answer;
        ::free(answer);
        fuzz::check(text == "bad spec" || text == "couldn't read the screenshot" || text == "couldn't write the image",
                    "one of the renderer's answers");
    }
    return 0;
}
