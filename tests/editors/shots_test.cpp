// Not tests of their own: the description dialog with its "Czasy" page on recordings an
// operator meets, saved as PNG files for a look by eye (into $SONVERA_SHOTS, else /tmp).
// Each still checks the pixels it was made to show. Run with
//   editors_dialog_tests --gtest_also_run_disabled_tests --gtest_filter='Shots.*'
// Before Qt: the envelope maker has a member named emit, which Qt defines away.
#include "audio/envelopemaker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "descriptions/envelope.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "drawkit/colors.h"
#include "editors/cuepage.h"
#include "drawkit/messageboxes.h"
#include "editors/dopisnagr.h"
#include "platform/filesystem.h"
#include "tempdrive.h"
#include "wavebuilder.h"

namespace {

namespace d = descriptions;

QString shotPath(const char* name) {
    const char* dir = std::getenv("SONVERA_SHOTS");
    const QString base = dir != nullptr && *dir != '\0' ? QString::fromLocal8Bit(dir)
                                                        : QStringLiteral("/tmp");
    QDir().mkpath(base);
    return base + QStringLiteral("/sonvera-%1.png").arg(QLatin1String(name));
}

// Mono 16-bit at 8 kHz, minute m at a level that climbs in ten steps and starts again, so a
// view drawn to its end shows the last minutes' steps.
std::string steppedProgramme(int minutes) {
    constexpr int kRate = 8000;
    std::string pcm;
    pcm.resize(static_cast<std::size_t>(minutes) * 60 * kRate * 2);
    std::size_t at = 0;
    for (int m = 0; m < minutes; ++m) {
        const int level = 2500 * (m % 10 + 1);
        for (int i = 0; i < 60 * kRate; ++i) {
            const int v = (i / 20) % 2 == 0 ? level : -level;  // a 200 Hz square
            pcm[at++] = static_cast<char>(v & 0xFF);
            pcm[at++] = static_cast<char>((v >> 8) & 0xFF);
        }
    }
    return testwave::WaveBuilder().fmt(1, kRate, 16).data(pcm).build();
}

class Shots : public testsupport::TempDriveTest {
protected:
    // The recording with an envelope made as sonvera-tool makes it.
    std::string recordingWithEnvelope(const std::string& name, const std::string& bytes) {
        drive.writeFile(name, bytes);
        const std::string win = drive.winPath(name);
        d::EnvelopeHeader header;
        EXPECT_EQ(platform::fileStamp(win, header.Recording), 0);
        const audio::RecordingEnvelope env = audio::MakeEnvelope(win);
        header.SampleRate = env.SampleRate;
        header.Channels = env.Channels;
        EXPECT_EQ(d::WriteEnvelope(win, header, env.Points), 0);
        return win;
    }

    // Opens the dialog on the "Czasy" page and runs act while it is shown.
    void openOnCzasy(const std::string& win, const std::function<void(editors::TDlgOpisNagr&)>& act) {
        editors::TDlgOpisNagr& form = editors::DescriptionForm();
        form.PageControl->setCurrentIndex(editors::TDlgOpisNagr::kCzasyPage);
        d::SygnalType s;
        d::MakePlaceholder(s, 1);
        s.FileName = win;
        bool ran = false;
        QTimer::singleShot(0, &form, [&] {
            ran = true;
            QApplication::processEvents();
            act(form);
            form.OpuscButtonClick();
        });
        form.ShowDescriptionDialog(s, true);
        EXPECT_TRUE(ran);
    }
};

TEST_F(Shots, DISABLED_AnHourLongProgrammeOnTheCzasyPage) {
    const std::string win = recordingWithEnvelope("GODZINA.WAV", steppedProgramme(60));
    openOnCzasy(win, [&](editors::TDlgOpisNagr& form) {
        auto& page = dynamic_cast<editors::TCuePage&>(form.CueEditor());
        page.WykresTimerTimer();
        const QImage shot = form.grab().toImage();
        ASSERT_TRUE(shot.save(shotPath("czasy-60min")));
        EXPECT_EQ(page.Editor().State.pointCount(), 360000);
        EXPECT_EQ(page.OPISTrwaLabel->text(), QStringLiteral("60:00.000"));
        // The whole view's last columns carry bars above the axis (the view's blue, not grey).
        const QImage box = page.PaintBoxes[editors::cvWhole]->render();
        const int x = box.width() - 3;
        int bar = 0;
        for (int y = 2; y < box.height() / 2 - 1; ++y)
            bar += box.pixel(x, y) == drawkit::toQColor(0xFF0000).rgb() ? 1 : 0;
        EXPECT_GT(bar, 5) << "no bar in column " << x;

        // The labels of a longer programme, its cursor at the hour.
        editors::CueState& st = page.Editor().State;
        st.Length = st.NowyKoniec = st.FadeOut = st.Outro = 7530000;
        page.Editor().CursorPos = 3600000;
        page.LayoutAndRepaint();
        page.WykresTimerTimer();
        ASSERT_TRUE(form.grab().toImage().save(shotPath("czasy-125min-labels")));
        EXPECT_EQ(page.OPISTrwaLabel->text(), QStringLiteral("125:30.000"));
    });
}

TEST_F(Shots, DISABLED_AnEnvelopeThatIsADirectoryReachesTheErrorBoxInPolish) {
    drive.writeFile("A.WAV", steppedProgramme(1));
    drive.makeDir("A.OBW");
    const std::string win = drive.winPath("A.WAV");
    QString line1, line2;
    bool grabbed = false;
    // The error escapes the opening into the event loop, as when the catalog opens it.
    QTimer::singleShot(0, [&] {
        d::SygnalType s;
        d::MakePlaceholder(s, 1);
        s.FileName = win;
        editors::DescriptionForm().ShowDescriptionDialog(s, true);
    });
    QTimer::singleShot(300, [&] {
        auto* box = dynamic_cast<drawkit::MessageBoxForm*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        grabbed = box->grab().save(shotPath("blad-envelope-directory"));
        line1 = box->Linia1->text();
        line2 = box->Linia2->text();
        box->reject();
    });
    QTest::qWait(600);
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(line1.toStdString(), "Dostęp do zbioru zabroniony") << line1.toStdString();
    EXPECT_NE(line2.indexOf(QStringLiteral("A.OBW")), -1) << line2.toStdString();
}

}  // namespace
