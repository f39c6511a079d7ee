#pragma once
// The platform layer's shared conventions, and the values of the application
// itself: its bundle values (version, identifier), its resource folder, the
// system's version text, the About panel and the updater.
//
// Calling rules (shared by every tl_ function): strings in are NUL-terminated
// UTF-8 (paths are their raw bytes) and stay owned by the caller; strings out
// are malloc'ed and freed by the caller with free(); null means "none" for
// queries and "success" for actions, which otherwise return one sentence
// saying what went wrong. Lists are joined with '\n' without a trailing one,
// fields of one record with '\t'. Booleans are ints (nonzero is true).
// Callbacks are plain function pointers, registered once and kept until
// replaced. Unless a function says otherwise it may be called from any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The application's own values under their bundle keys: "CFBundleName",
// "CFBundleShortVersionString" (version), "CFBundleVersion" (build number,
// only in builds that set one), "CFBundleIdentifier" (the application id,
// also the desktop-file id), "NSHumanReadableCopyright". Null for any other
// key. The updater's keys are never present: this build has no updater.
char* tl_bundle_value(const char* key);

// The path of `name` in the application's resource folder (share/tolvane next
// to the program's prefix, or the build tree's share/tolvane) when a file or
// folder of that name exists there; null otherwise. Names holding "/" or
// equal to "." or ".." are refused (null).
char* tl_resource(const char* name);

// The system's version text: PRETTY_NAME of /etc/os-release and the kernel
// release, e.g. "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)". Never null;
// empty when neither can be read.
char* tl_os_version(void);

// Linux packages are updated by the system's package manager, so there is no
// updater to start: false, and every check answers false and does nothing.
int tl_updates_start(void);
int tl_updates_check(void);

// Brings the application forward and shows the About panel: icon, name,
// version, copyright and `credits` (centred, 11 pt, secondary text colour).
// Main thread only. Defined in tolvane_native_ui (needs Qt Widgets).
void tl_about(const char* credits);

#ifdef __cplusplus
}
#endif
