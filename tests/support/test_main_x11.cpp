// Test entry for widget code on a real X server: starts a private Xvfb with
// openbox (tests/support/x_server.h) before the application object, which then
// uses Qt's xcb platform. Tests skip when the server couldn't be started.
// TOLVANE_TEST_QT_SCALE runs them at that scale (QT_SCALE_FACTOR).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "support/test_env.h"
#include "support/x_server.h"

int main(int argc, char** argv) {
    testing_support::isolate_environment();
    // A run at a scale of its own (set by CTest): Qt scales the widgets as on
    // a desktop at that scale.
    if (const char* scale = std::getenv("TOLVANE_TEST_QT_SCALE"); scale && *scale)
        ::setenv("QT_SCALE_FACTOR", scale, 1);
    // Listing the tests (CTest's discovery) needs no X server.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            QApplication app(argc, argv);
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    auto& x = testing_support::XServer::shared(true);
    std::unique_ptr<QApplication> app;
    if (x.running()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        std::fprintf(stderr, "no X server: %s\n", x.why().c_str());
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    app = std::make_unique<QApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
