// The application object: exceptions escaping event handlers reach the error report and the
// program goes on; the message boxes are the dialog presenter.
#include "drawkit/application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QObject>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawkit/fonts.h"
#include "drawkit/messageboxes.h"
#include "platform/codepage.h"
#include "services/dialogs.h"
#include "services/operatorerror.h"
#include "services/texthelpers.h"

namespace {

using drawkit::SonveraApplication;

// An error that names its file and says in Polish what went wrong, as the audio engine's
// and the file layer's errors do.
class FileRefused : public std::runtime_error, public services::OperatorError {
public:
    // Tests how the application handles exceptions that escape event delivery, and also checks its
    // dialog presenter and font mapping. The fixture installs a report callback that collects each
    // OperatorMessage and restores the previous callback afterwards. Thrower throws a different
    // kind of exception for each user event type. An exception that also carries operator text and
    // a file name is reported with that text and file, while its what() text goes to standard
    // output with the file name. Any other exception is reported with the fixed Polish text and no
    // file.
    FileRefused() : std::runtime_error("Invalid number of bits per sample.") {
        FileName = "C:\\NAGR\\A.WAV";
    }
    // The operator sees this text, while the what() message goes only to the log.
    std::string OperatorText() const override { return "Zbior 24-bitowy"; }
};

class Thrower : public QObject {
public:
    int handled = 0;
    // User throws the file error, User+1 a standard exception and User+3 an int. User+2 is the
    // ordinary event that is counted as handled.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw FileRefused();
        if (e->type() == QEvent::User + 1) throw std::runtime_error("vector::_M_range_check");
        if (e->type() == QEvent::User + 3) throw 42;
        if (e->type() == QEvent::User + 2) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SonveraApplication::setExceptionReport(
            [this](const services::OperatorMessage& m) { reports.push_back(m); });
        services::LogFileName.clear();
    }
    void TearDown() override { SonveraApplication::setExceptionReport(previous_); }
    std::vector<services::OperatorMessage> reports;

private:
    // Saved in SetUp and put back in TearDown, so later tests keep the report callback they had
    // before.
    SonveraApplication::ExceptionReport previous_;
};

TEST_F(ApplicationTest, ExceptionFromAnEventHandlerIsReportedAndTheLoopGoesOn) {
    Thrower t;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    // The throwing event is posted first, and the counting event behind it must still be delivered
    // by the same processEvents call.
    QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 2)));
    testing::internal::CaptureStdout();
    QCoreApplication::processEvents();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(reports.size(), 1u);
    // The operator reads the Polish text and the file; the log keeps the engine's message.
    EXPECT_EQ(reports[0].Text, "Zbior 24-bitowy");
    EXPECT_EQ(reports[0].File, "C:\\NAGR\\A.WAV");
    EXPECT_NE(log.find("Invalid number of bits per sample. (C:\\NAGR\\A.WAV)"), std::string::npos)
        << log;
    EXPECT_EQ(t.handled, 1) << "the event after the failing one was still handled";
}

TEST_F(ApplicationTest, AnyOtherExceptionIsAnUnexpectedErrorInPolish) {
    Thrower t;
    for (int type : {QEvent::User + 1, QEvent::User + 3}) {
        QEvent e(static_cast<QEvent::Type>(type));
        testing::internal::CaptureStdout();
        // The exception does not escape sendEvent, which returns false instead.
        EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e));
        const std::string log = testing::internal::GetCapturedStdout();
        // The log keeps what() for a standard exception; for the int, which has no message, it
        // says Unknown exception.
        EXPECT_NE(log.find(type == QEvent::User + 1 ? "vector::_M_range_check" : "Unknown exception"),
                  std::string::npos)
            << log;
    }
    ASSERT_EQ(reports.size(), 2u);
    for (const services::OperatorMessage& m : reports) {
        EXPECT_EQ(m.Text, platform::pl("Nieoczekiwany błąd programu"));
        EXPECT_EQ(m.File, "");
    }
}

TEST(Application, InstallsTheMessageBoxesAsTheDialogPresenter) {
    // The cast relies on the test program's application object being this class.
    auto* app = static_cast<SonveraApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(&services::dialogPresenter(),
              static_cast<services::DialogPresenter*>(&app->dialogs()));
}

TEST(Fonts, OriginalNamesMapToTheRegisteredFiles) {
    ASSERT_TRUE(drawkit::loadProgramFonts()) << "fonts-dejavu-core / fonts-liberation2 files";
    const struct {
        const char* name;
        int originalPixels;
        const char* family;
        int pixels;
    } cases[] = {{"MS Sans Serif", 11, "DejaVu Sans", 10},
                 {"Arial", 24, "Liberation Sans", 24},
                 {"Arial", 32, "Liberation Sans", 32}};
    for (const auto& c : cases) {
        const QFontInfo info(drawkit::programFont(c.name, c.originalPixels, true));
        EXPECT_EQ(info.family(), QString::fromLatin1(c.family)) << c.name;
        EXPECT_TRUE(info.bold());
        EXPECT_EQ(info.pixelSize(), c.pixels) << c.name;
    }
}

TEST(Fonts, FormFontKeepsTheGridMetrics) {
    // The widths the screens were laid out for; see fonts.h.
    const QFontMetrics bold(drawkit::programFont("MS Sans Serif", 11, true));
    // The bold form font must be 11 pixels tall with a 7-pixel digit, and the long Polish line
    // must fit within 216 pixels.
    EXPECT_EQ(bold.height(), 11);
    EXPECT_EQ(bold.horizontalAdvance(QStringLiteral("0")), 7);
    EXPECT_LE(bold.horizontalAdvance(QString::fromUtf8("Zespół Pieśni i Tańca - Kukułeczka!")),
              216);
    EXPECT_EQ(drawkit::formFont().pixelSize(), 10);
}

}  // namespace
