#pragma once
// SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) quit the
// application through its event loop, as the Quit command does, so what runs
// at quit (a recording being finished, settings written) still happens. A
// second such signal while quitting ends the process at once.

class QCoreApplication;

namespace startup {

void quit_on_termination(QCoreApplication& app);

}  // namespace startup
