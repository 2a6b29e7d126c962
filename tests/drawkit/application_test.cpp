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
#include "services/dialogs.h"

namespace {

using drawkit::SonveraApplication;

class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("Audio file is empty.");
        if (e->type() == QEvent::User + 1) throw std::runtime_error("Nie ma pliku");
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
            [this](const std::string& m) { reports.push_back(m); });
    }
    void TearDown() override { SonveraApplication::setExceptionReport(previous_); }
    std::vector<std::string> reports;

private:
    SonveraApplication::ExceptionReport previous_;
};

TEST_F(ApplicationTest, ExceptionFromAnEventHandlerIsReportedAndTheLoopGoesOn) {
    Thrower t;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 2)));
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Audio file is empty.");
    EXPECT_EQ(t.handled, 1) << "the event after the failing one was still handled";
}

TEST_F(ApplicationTest, ReportAddsAFinalPeriodAsTheOldProgramDid) {
    Thrower t;
    QEvent e(QEvent::Type(QEvent::User + 1));
    EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Nie ma pliku.");
    SonveraApplication::reportException("Koniec!");
    SonveraApplication::reportException("");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1], "Koniec!");
    EXPECT_EQ(reports[2], "");
}

TEST(Application, InstallsTheMessageBoxesAsTheDialogPresenter) {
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
    EXPECT_EQ(bold.height(), 11);
    EXPECT_EQ(bold.horizontalAdvance(QStringLiteral("0")), 7);
    EXPECT_LE(bold.horizontalAdvance(QString::fromUtf8("Zespół Pieśni i Tańca - Kukułeczka!")),
              216);
    EXPECT_EQ(drawkit::formFont().pixelSize(), 10);
}

}  // namespace
