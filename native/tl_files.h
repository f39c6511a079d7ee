#pragma once
// The platform layer's file toolbox on Linux: the freedesktop Trash, tags and
// comments in user xattrs, the immutable ("locked") flag, symbolic links as
// aliases, volume facts and the applications that open a file.
//
// Calling rules (shared by every tl_ function): strings in are NUL-terminated
// UTF-8 (paths are their raw bytes); strings out are malloc'ed and freed by
// the caller with free(); null means "none" for queries and "success" for
// actions, which otherwise return one sentence saying what went wrong. Lists
// are joined with '\n', fields of one record with '\t'. Booleans are ints.
// Every function may be called from any thread; the ones that run a child
// process block until it ends (bounded where stated).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Moves the item to the freedesktop Trash of its device (the home trash on the
// home device, else $topdir/.Trash/$uid or $topdir/.Trash-$uid). Never copies
// across devices. On success returns null and stores the item's new path in
// *new_path (malloc'ed); else returns the error text and leaves *new_path alone.
char* tl_trash(const char* path, char** new_path);

// A run of tl_trash calls for one job of many items: the Trash folders and
// the items' folders and volumes are looked up once per run (a folder again
// when its name leads to another directory, the Trash when a move finds its
// folders gone). Each item is put in as tl_trash does, .trashinfo first.
// One thread at a time per run.
typedef struct tl_trash_run tl_trash_run;
tl_trash_run* tl_trash_run_new(void);
void tl_trash_run_free(tl_trash_run* run);
// tl_trash within `run` (a null run: tl_trash itself).
char* tl_trash_in(tl_trash_run* run, const char* path, char** new_path);

// The target of a symbolic link (canonical, all links resolved), the path
// itself for anything else, or null for a dangling link or a missing item.
char* tl_resolve_alias(const char* path);
// Makes `alias_path` a symbolic link to the absolute form of `target`.
char* tl_make_alias(const char* target, const char* alias_path);

// Tags: lines of name '\t' colour number (0-7), in stored order; null when the
// item has none or they can't be read. Read without following a link.
char* tl_tags(const char* path);
// Replaces the tags with `names` ('\n'-joined; "" removes them all). Colours
// of kept names stay. Names holding ',' are refused (the list is comma-joined
// on disk).
char* tl_set_tags(const char* path, const char* names);

// The item's comment, or null when it has none or an empty one.
char* tl_comment(const char* path);
// Writes the comment; the empty text removes it.
char* tl_set_comment(const char* path, const char* comment);

// The immutable flag (chattr +i).
int tl_is_locked(const char* path);
char* tl_set_locked(const char* path, int locked);

// Linux file names have no hidden-extension flag: always false, and setting
// it answers that it isn't available.
int tl_has_hidden_extension(const char* path);
char* tl_set_hidden_extension(const char* path, int hidden);

// iCloud doesn't exist here: state 0, and the actions answer so.
int tl_cloud_state(const char* path);
char* tl_download(const char* path);
char* tl_evict(const char* path);

// Bit 0: the path is a mount point; bit 1 as well when that volume can be
// ejected (removable device or network file system).
int tl_volume_flags(const char* path);

// The desktop entry file that opens the item by default, or null.
char* tl_default_app(const char* path);
// The name of the application that opens links of `scheme` ("maps"); null
// when none is installed for it.
char* tl_scheme_handler_name(const char* scheme);
// The desktop entry files that can open the item: the default first, then the
// others sorted by name, one per name; null when none.
char* tl_apps_for(const char* path);
// Starts the application of desktop entry `app` on the file, detached, with
// the entry's Exec line split into an argument vector (never a shell). 1 when
// it started; 0 when the entry can't be read, names no program, or its
// program couldn't be started.
int tl_open_with(const char* path, const char* app);
// Makes desktop entry `app` the default for the file's content type through
// xdg-mime, waiting at most 10 s.
char* tl_set_default_app(const char* path, const char* app);

// Puts the files on the clipboard (text/uri-list, the GNOME/KDE
// "x-special/gnome-copied-files" form and plain paths); count 0 empties it.
// Runs on the main thread (waits for it from another). Needs Qt Widgets:
// defined in tolvane_native_ui.
void tl_copy_files(const char* const* paths, uint32_t count);
// The same, marked as cut ("cut" in the GNOME form, KDE's cut selection), so
// a file manager that pastes them moves them.
void tl_cut_files(const char* const* paths, uint32_t count);
// The local files on the clipboard as '\n'-joined file:// URIs (escaped, so a
// name holding a line feed stays one item); null when none.
char* tl_pasted_files(void);
// 1 when the files on the clipboard were cut (by us or another file
// manager), else 0.
int tl_pasted_files_cut(void);

// Custom icons (GVfs metadata "metadata::custom-icon", see tl_custom_icon.h).
// clear false: the clipboard's image becomes the item's custom icon ("There's
// no image on the clipboard to use as the icon." when it holds none); clear
// true: the custom icon is removed. "The icon couldn't be changed." when the
// metadata can't be written (no gio, no GVfs metadata daemon). Reads the
// clipboard on the main thread (waits for it from another). Needs QtGui:
// defined in tolvane_native_ui.
char* tl_set_icon(const char* path, int clear);

// The saved search text of a saved-search file (an XML property list): the
// raw query, then each scope folder beginning with "/", joined by '\n'; null
// when unreadable or without a query.
char* tl_saved_search(const char* path);
// Writes a saved-search file (atomically); an empty scope means everywhere.
char* tl_write_saved_search(const char* path, const char* query, const char* scope);

// Unmounts the volume mounted at `path` and powers its drive off (udisksctl
// for devices, umount for other mounts), waiting at most 30 s.
char* tl_eject(const char* path);

// AirDrop doesn't exist here: false.
int tl_airdrop(const char* paths);
// E-mail: starts the desktop's mail composer with the file attached
// (xdg-email) and gives true unless xdg-email fails (no mail program, the
// file gone) within its first seconds; a composer still open then counts as
// sent. Blocks for up to that time: never on the main thread. AirDrop: false.
int tl_share_file(const char* path, int email);
// Sets the desktop background (GNOME's settings); "It couldn't be set." elsewhere.
char* tl_set_wallpaper(const char* path);

// The user's Trash word: "Rubbish" for British English, else "Trash".
const char* tl_trash_word(void);

#ifdef __cplusplus
}
#endif
