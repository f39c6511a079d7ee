#pragma once
// Thumbnails by the freedesktop Thumbnail Managing Standard: the shared cache
// $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large}/<md5 of the file
// URI>.png, valid while its Thumb::URI and Thumb::MTime match the file; failure
// records under fail/tolvane-<version>/. Thumbnails other programs wrote are
// reused, and ours are written so that they reuse them.
//
// Made in process with Qt's image readers (scaled while decoding, EXIF
// rotation applied, Qt's allocation limit; PNGs past it through
// read_png_fitting) and Qt PDF for the first page of a
// PDF; videos through ffmpeg when it is installed (killed after 10 s).
// Only regular, non-empty files outside the thumbnail cache are thumbnailed.
// Cache files are written 0600 (folders 0700) through a temporary sibling and
// a rename. Any thread; blocks on disk and decoding.

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace icons {

// The cache's root folder: $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails).
std::string thumbnail_root();

// The smallest standard bucket whose size (128, 256, 512, 1024) is at least
// px ("xx-large" above that), with its edge in pixels.
struct Bucket {
    const char* name;
    std::uint32_t edge;
};
Bucket bucket_for(std::uint32_t px);

// "<root>/<bucket>/<md5 hex of uri>.png".
std::string thumbnail_path(const std::string& root, std::string_view bucket, std::string_view uri);

// The file's thumbnail scaled to fit px × px (never enlarged past the
// stored one), read from the cache or made and stored; none when the file
// can't be thumbnailed (a failure record is kept so it isn't tried again
// until the file changes).
std::optional<QImage> thumbnail(const std::string& path, std::uint32_t px);

}  // namespace icons
