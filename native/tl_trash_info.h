#pragma once
// The freedesktop Trash seen from an item inside it: whether a path lies in a
// Trash, where a trashed item came from (its .trashinfo file) and dropping
// that file once the item has left. Moving items out is the caller's job
// (done with the no-clobber file primitives); tl_trash (tl_files.h) puts them in.
//
// A Trash is the home trash ($XDG_DATA_HOME/Trash, else
// $HOME/.local/share/Trash) or a top-directory trash ($topdir/.Trash/$uid or
// $topdir/.Trash-$uid) of this user: a real folder, not a link, owned by the
// effective user. Items are the entries of its "files" folder.
//
// Calling rules as in tl_files.h: strings in are NUL-terminated paths (bytes),
// strings out are malloc'ed, null means "none" for queries and "success" for
// actions. Any thread; each call does a few lstat calls and at most one small
// file read.

#ifdef __cplusplus
extern "C" {
#endif

// True when `path` (absolute) is the "files" folder of a Trash or lies below it.
int tl_trash_contains(const char* path);

// For an item directly in a Trash's "files" folder: the path it had before it
// was trashed, from its .trashinfo (Path= decoded; a relative path is taken
// from the trash's top directory, or for the home trash from the folder that
// holds it). Null when the path is no such item, its info file is missing or
// unreadable, or the relative path of a top-directory trash leaves the top
// directory (a ".." component).
char* tl_trash_origin(const char* path);

// True when the item's .trashinfo holds a relative path that leaves the top
// directory of its Trash, which tl_trash_origin refuses.
int tl_trash_origin_outside(const char* path);

// For a path inside a top-directory Trash: that top directory (the volume
// its relative .trashinfo paths are taken from). Null for the home trash and
// for paths in no Trash.
char* tl_trash_top(const char* path);

// Removes the .trashinfo of an item directly in a Trash's "files" folder
// (the item itself is left alone). Null when it was removed or there was none;
// else the error text. Refuses paths that are no such item.
char* tl_trash_forget(const char* path);

// The Trash folders of this user that exist and pass the checks above: the
// home trash first, then the top-directory trashes of the mounted file
// systems (/proc/self/mountinfo order), joined by '\n'; null when there are none.
char* tl_trash_folders(void);

#ifdef __cplusplus
}
#endif
