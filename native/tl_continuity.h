#pragma once
// Importing photos and scans from a nearby phone, and the other file
// manager's windows (calling rules as in tl_core.h).
//
// Linux has no system service that takes a photo or a scan on a nearby phone
// for an application: the listener is kept but never called, set-up adds
// nothing, and menus leave the import item out. Another file manager's
// windows can't be listed either (folder windows are taken over through
// org.freedesktop.FileManager1 instead).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Keeps `saved` (replacing an earlier one) for files saved by an import.
void tl_import_listen(void (*saved)(const char* path));
// Prepares importing: nothing to prepare on Linux.
void tl_continuity_setup(void);
// Whether the import item can be offered in menus: never on Linux.
int tl_continuity_available(void);
// The other file manager's front windows: -1 (it can't be asked), nothing written.
int32_t tl_front_finder_windows(int32_t* numbers, int32_t max);
// Mount points of read-only disk images (loop devices whose "ro" flag is set
// in sysfs), joined with "\n" in mount order; the empty text when none.
char* tl_read_only_image_volumes(void);

#ifdef __cplusplus
}
#endif
