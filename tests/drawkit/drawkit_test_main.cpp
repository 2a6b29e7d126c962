// The one application object every drawing-kit test shares; offscreen, so no display.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "drawkit/application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    drawkit::SonveraApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
