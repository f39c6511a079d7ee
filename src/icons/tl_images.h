#pragma once
// The platform layer's icon, thumbnail and fact functions that need QtGui,
// with the calling rules of native/tl_core.h. Pixel buffers are width ×
// height × 4 bytes, malloc'ed (freed by the caller with free()), rows tightly
// packed, bytes blue, green, red, alpha, premultiplied, sRGB.
//
// tl_type_icon and tl_file_icon render theme icons on the main thread (they
// wait for it when called from another thread, so never call them from a
// thread the main thread is waiting for). tl_thumbnail and tl_more_info read
// and decode files: call them off the main thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The icon shown for a file or folder (its custom icon, else its own icon,
// else its type's), size × size; null for size 0 or when there is none.
uint8_t* tl_file_icon(const char* path, uint32_t size);
// The generic icon of a folder (folder true) or of an extension's type (the
// generic document for "" or an unknown one), size × size; null for size 0.
uint8_t* tl_type_icon(const char* extension, int folder, uint32_t size);
// The file's thumbnail, no larger than size × size, with its real size in
// *width and *height; null when none could be made.
uint8_t* tl_thumbnail(const char* path, uint32_t size, uint32_t* width, uint32_t* height);
// Facts for Get Info as "label\tvalue" lines: Dimensions, Duration, Pages,
// Codecs (from ffprobe when installed, 10 s at most), Where from, Last
// opened; null when there are none.
char* tl_more_info(const char* path);

#ifdef __cplusplus
}

#include <string>

namespace icons {
// A media duration as Get Info shows it: rounded to whole seconds, "mm:ss"
// below an hour, else "h:mm:ss".
std::string duration_text(double seconds);
}  // namespace icons
#endif
