// Replays inputs through a fuzz target without libFuzzer: every regular file
// of each folder given (or each file given) is fed to the target once, in
// name order. A crash or a failed check ends the program abnormally.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::size_t fed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i], ec)) {
                if (e.is_regular_file())
                    files.push_back(e.path());
            }
        } else {
            files.emplace_back(argv[i]);
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "can't read %s\n", f.c_str());
                return 1;
            }
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A buffer of exactly the input's size, as libFuzzer gives, so that
            // AddressSanitizer sees a read one byte past it.
            const auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), exact.get());
            LLVMFuzzerTestOneInput(exact.get(), bytes.size());
            ++fed;
        }
    }
    if (fed == 0) {
        std::fprintf(stderr, "usage: %s FOLDER-OR-FILE...: no inputs found\n", argv[0]);
        return 1;
    }
    std::printf("%zu inputs replayed\n", fed);
    return 0;
}
