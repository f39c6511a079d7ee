#pragma once
// The platform layer's read-only file facts on Linux: kind texts from the
// shared MIME database, the package-extension table, free space, the space a
// file uses alone, SHA-256 of a file, installed applications by desktop-file
// id, last-opened dates from recently-used.xbel and the British-English test.
// Icons and thumbnails need QtGui and live in src/icons (icons/tl_images.h).
//
// Calling rules as in tl_files.h: UTF-8 in, malloc'ed strings out (free()),
// null for none. Any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The kind text of a file-name extension (lower case, may be empty) with its
// first letter upper-cased; for a folder, "Folder" unless the extension is a
// package extension. Null when the MIME database knows no type for it.
char* tl_kind(const char* extension, int is_dir);
// True when a folder with this (lower-case) extension is a package.
int tl_is_package(const char* extension);

// Bytes available to the user on the path's file system; 0 when unknown.
uint64_t tl_available_bytes(const char* path);
// Bytes of storage the item uses that no reflinked file shares (the link
// itself for a symbolic link); -1 when it can't be read.
int64_t tl_private_size(const char* path);
// Hashes the whole file into digest[32]. A non-null stop flag whose lowest bit
// is set (checked before each 1 MiB chunk) makes it give up. True on success.
int tl_sha256_file(const char* path, uint8_t* digest, const volatile uint8_t* stop);

// The desktop entry file of an installed application (id like
// "org.gnome.Nautilus" or "org.gnome.Nautilus.desktop"), or null.
char* tl_app_path(const char* id);

// Writes a still of the video (at 0.5 s, else its first frame) as a PNG no
// larger than side × side at `out_png`, through ffmpeg with a 10 s limit per
// try. True when the file was written.
int tl_video_thumbnail(const char* video, const char* out_png, uint32_t side);

// True when the user's first preferred language is British English.
int tl_prefers_british(void);

// When the item was last opened, in seconds since 1970, from
// $XDG_DATA_HOME/recently-used.xbel; -1 when unknown.
double tl_last_opened(const char* path);

#ifdef __cplusplus
}
#endif
