// The one main() of every test executable that needs a Qt application object. The build makes
// it in three flavours (tests/support/CMakeLists.txt), chosen by the test's MAIN in
// sonvera_add_test():
//   qtcore     a QCoreApplication: the audio tests (the threaded timer hands its ticks to this
//              thread's event loop), no GUI module linked;
//   qtwidgets  a QApplication with the program's look (style, colours, fonts), offscreen; the
//              dialogs keep the services' console presenter unless a test scripts them;
//   sonvera    the program's own drawkit::SonveraApplication (look, message boxes as the
//              dialog presenter, the error report), offscreen.
#include <gtest/gtest.h>

#if defined(SONVERA_TEST_APP_QTCORE)
#include <QCoreApplication>
#elif defined(SONVERA_TEST_APP_QTWIDGETS) || defined(SONVERA_TEST_APP_SONVERA)
#include <QApplication>
#include <QByteArray>
#include <QtGlobal>

#include "drawkit/application.h"
#else
#error "qttestmain.cpp is built with one of SONVERA_TEST_APP_QTCORE, _QTWIDGETS or _SONVERA"
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if defined(SONVERA_TEST_APP_QTCORE)
    QCoreApplication app(argc, argv);
#else
    // No test needs a display; QT_QPA_PLATFORM set by hand (xcb, to watch a test) still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#if defined(SONVERA_TEST_APP_QTWIDGETS)
    QApplication app(argc, argv);
    drawkit::applyClassicLook(app);
#else
    drawkit::SonveraApplication app(argc, argv);
#endif
#endif
    return RUN_ALL_TESTS();
}
