#pragma once
// clips::Clip: one clipboard-history entry and its content. Rows of the
// launcher's clipboard mode carry one.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace clips {

struct What {
    struct Text {
        std::string text;  // exactly as copied
        bool operator==(const Text&) const = default;
    };
    struct Link {
        std::string url;  // trimmed
        bool operator==(const Link&) const = default;
    };
    struct Image {
        std::string file;  // PNG file name in the Clipboard folder, or an absolute path
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        std::uint64_t hash = 0;  // FNV-1a of the PNG bytes
        bool operator==(const Image&) const = default;
    };
    struct Files {
        std::vector<std::string> paths;
        bool operator==(const Files&) const = default;
    };

    using Value = std::variant<Text, Link, Image, Files>;
    Value value;

    bool operator==(const What&) const = default;
};

struct Clip {
    std::uint64_t id = 0;  // upper 48 bits: Unix seconds of recording; lower 16: content hash
    What what;
    std::optional<std::string> app;       // front application's name at the copy
    std::optional<std::string> app_path;  // its program or desktop entry
    std::uint64_t at = 0;                 // Unix seconds recorded or last chosen
    bool pinned = false;

    bool operator==(const Clip&) const = default;
};

}  // namespace clips
