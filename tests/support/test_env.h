#pragma once

namespace testing_support {

// Points HOME, the XDG folders, TOLVANE_SETTINGS and TOLVANE_INDEX_DIR at a
// private folder (TOLVANE_TEST_HOME when CTest sets it, else a fresh
// temporary one) so no test reads or writes the real home folder, and selects
// Qt's offscreen platform unless one is chosen. Call first thing in main.
void isolate_environment();

}  // namespace testing_support
