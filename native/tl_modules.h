#pragma once
// Parts of the platform layer that are modules of their own, loaded on their
// first call: the libraries below them would otherwise be loaded and
// relocated at every start of the program, before its first window.
//
// A module is looked for installed beside the program (<prefix>/lib/tolvane),
// then where the build tree made it, then under the install prefix.

namespace tl_internal {

// The module `file` ("libtolvane-eds.so"), loaded once; null when it isn't
// there or can't be loaded. Any thread.
void* module(const char* file);

// The address of `name` in a loaded module; null for a null handle.
void* resolve(void* handle, const char* name);

// A function of a module, or null.
template <typename F>
F* module_function(const char* file, const char* name) {
    return reinterpret_cast<F*>(resolve(module(file), name));
}

}  // namespace tl_internal
