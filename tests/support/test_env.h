#pragma once

namespace testing_support {

// Points HOME, the XDG folders, TOLVANE_SETTINGS and TOLVANE_INDEX_DIR at a
// private folder (TOLVANE_TEST_HOME when CTest sets it, else a fresh
// temporary one) so no test reads or writes the real home folder, keeps the
// index of a program it starts to that folder (TOLVANE_INDEX_ROOT), and selects
// Qt's offscreen platform unless one is chosen. The clock zone (UTC), the
// language (C.UTF-8), the system folders and Qt's settings are the same on
// every machine, and the desktop session the tests are started from is out
// of sight. Call first thing in main.
void isolate_environment();

}  // namespace testing_support
