// Test runner for the catalog form: one offscreen application with the program's look.
#include <gtest/gtest.h>

#include <QApplication>

#include "drawkit/application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    drawkit::applyClassicLook(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
