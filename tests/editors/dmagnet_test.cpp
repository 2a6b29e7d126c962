// The monitor player on the Capture output: its window, the running time, the end of the
// playback, closing by a click or a key, failures, and where the window appears.
#include "editors/dmagnet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/dsmixer.h"
#include "audiotest.h"
#include "drawkit/colors.h"
#include "services/uievent.h"

namespace {

using audiotest::AudioTest;
using audiotest::WaveSpec;
using editors::TDMagnetofon;

// Interval at which run() delivers the channel's refill ticks. It is a multiple of kStepMs, so the
// check clockMs_ % kRefillMs == 0 is true on every fourth step: at 400, 800, 1200 ms and so on.
constexpr int kStepMs = 100;  // the monitor's timer
constexpr int kRefillMs = 400;

// Appends the low byte first, which is the little-endian order WAVE header fields use. For
// example, 0x1234 becomes the bytes 0x34, 0x12.
void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Writes the low 16 bits and then the high 16 bits, giving four bytes in little-endian order.
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A 16-bit mono WAVE file whose audio is a hole (sparse on disk), for very long recordings.
void writeSilentWave(const std::filesystem::path& path, uint32_t rate, uint32_t seconds) {
    // Two bytes per mono 16-bit sample. For example, 8000 Hz over 6010 s gives 96,160,000 bytes.
    // The multiplication is done in 64 bits so it cannot overflow before the header fields narrow
    // it.
    const uint64_t dataBytes = uint64_t{rate} * 2 * seconds;
    std::string h = "RIFF";
    // The RIFF size counts everything after the "RIFF" tag and this size field: the other 36
    // header bytes plus the audio.
    put32(h, static_cast<uint32_t>(36 + dataBytes));
    h += "WAVEfmt ";
    // A 16-byte fmt chunk: PCM format 1, one channel, the rate, a byte rate of rate*2, a block
    // align of 2 and 16 bits per sample.
    put32(h, 16);
    put16(h, 1);
    put16(h, 1);
    put32(h, rate);
    put32(h, rate * 2);
    put16(h, 2);
    put16(h, 16);
    h += "data";
    // The data chunk declares the full audio length, although none of it is written here.
    put32(h, static_cast<uint32_t>(dataBytes));
    { std::ofstream(path, std::ios::binary) << h; }
    // Extending the file past the 44 header bytes adds the audio as zero bytes without writing
    // them, so the long recording is silence.
    std::filesystem::resize_file(path, h.size() + dataBytes);
}

// Reads the running-time label as std::string so EXPECT_EQ can compare it with plain literals.
std::string labelText(const TDMagnetofon& form) {
    return form.MagnetPFLLabel->text().toStdString();
}

// Builds a left-button event at the widget-local point `at`, with the matching global position. A
// release carries NoButton as the held-buttons state, because no button is down after it.
// sendEvent delivers the event at once, so the caller can check visibility on the next line.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Fixture for the monitor player. Each test gets a fresh form and a virtual clock that starts at
// 0, driven only by run().
class Monitor : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // Another test sets LastMouseY, and the monitor places its window from it; resetting it
        // here keeps the placement from depending on test order.
        services::LastMouseY = 0;
    }

    // Runs PlayOnMonitor; script runs inside the window's modal loop. A script that leaves
    // the window open fails the test and closes it, so no test can hang on it.
    void play(const std::string& path, int32_t startMs, int mode,
              const std::function<void()>& script, int32_t offset = 0, int32_t width = 0,
              int32_t left = 0) {
        // Reset on every call, because some tests call play() more than once and check each call
        // on its own.
        scriptRan_ = false;
        // A zero-interval single-shot timer fires only once an event loop runs, so the lambda runs
        // inside PlayOnMonitor's loop. The timer is local, but it outlives that loop because
        // PlayOnMonitor does not return until the window closes.
        QTimer driver;
        driver.setSingleShot(true);
        driver.setInterval(0);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            scriptRan_ = true;
            // Records whether the window was already shown when the script began. Tests use it to
            // tell a real playback from an early return.
            wasVisible_ = form.isVisible();
            script();
            if (form.isVisible()) {
                ADD_FAILURE() << "the monitor is still open after the script";
                form.reject();
            }
        });
        // Must be started before PlayOnMonitor, because that call blocks until the window is gone.
        driver.start();
        // offset, width and left default to 0. WindowStandsJustAboveTheLastMousePress shows what
        // nonzero values do to the placement.
        form.PlayOnMonitor(path, startMs, mode, offset, width, left);
    }

    // Moves the virtual clock in the monitor's 100 ms steps, delivering the channel's refill
    // ticks every 400 ms and the monitor's own tick after each step, until the window closes
    // or ms have passed. Records the label after each step.
    void run(int ms) {
        // t counts only this call's time, while clockMs_ keeps growing across calls. Refills
        // therefore stay on the 400 ms grid when a test calls run() several times. The loop ends
        // early once the window has closed.
        for (int t = 0; t < ms && form.isVisible(); t += kStepMs) {
            // Lets the capture device consume one step of audio from the channel.
            capture_->advance(kStepMs);
            clockMs_ += kStepMs;
            if (clockMs_ % kRefillMs == 0) {
                form.Channel()->Tick();
                // Only the first refill at which the channel reports that it is no longer playing
                // is recorded; later ones leave stoppedAt_ alone.
                if (form.Channel()->Playing() == 0 && stoppedAt_ < 0) stoppedAt_ = clockMs_;
            }
            // The monitor's tick is called by hand after every step, so the label follows the
            // virtual clock and not wall time.
            form.MagnetPFLTimerTimer();
            // On a fresh clock, labels_[i] is the label at (i + 1) * 100 ms; for example,
            // labels_[8] is the label at 900 ms.
            labels_.push_back(labelText(form));
            // Set at the step during which the tick closed the window. The loop then stops, so
            // this is written at most once per run().
            if (!form.isVisible()) closedAt_ = clockMs_;
        }
    }

    // One window per test, reused by every play() call in that test.
    TDMagnetofon form;
    bool scriptRan_ = false;
    bool wasVisible_ = false;
    // Virtual milliseconds since the fixture began. Only RunningTimeByMode sets it back to 0
    // between cases.
    int clockMs_ = 0;
    // -1 means the channel has not been seen stopped; closedAt_ uses -1 the same way for the
    // window.
    int stoppedAt_ = -1;
    int closedAt_ = -1;
    std::vector<std::string> labels_;
};

// Minutes are the whole number of minutes, and seconds are truncated, not rounded. For example,
// 6061000 ms is 101 min 1 s, giving "101:01"; 999 ms still shows "00:00".
TEST(MonitorTimeText, MinutesAndSecondsWithLeadingZeros) {
    struct Case {
        int32_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00"},        {999, "00:00"},      {9000, "00:09"},   {9999, "00:09"},
        {59999, "00:59"},    {60000, "01:00"},    {605000, "10:05"}, {5999999, "99:59"},
        {6000000, "100:00"}, {6061000, "101:01"},
    };
    // Streaming c.ms names the failing case in the output.
    for (const Case& c : cases) EXPECT_EQ(editors::MonitorTimeText(c.ms), c.text) << c.ms;
}

TEST_F(Monitor, WindowLayout) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Magnetofon"));
    EXPECT_EQ(form.size(), QSize(407, 70));
    EXPECT_EQ(form.AdresLabel->pos(), QPoint(8, 16));
    EXPECT_EQ(form.MagnetPFLLabel->geometry(), QRect(10, 40, 60, 25));
    EXPECT_EQ(labelText(form), "00:00");
    const QPalette pal = form.MagnetPFLLabel->palette();
    EXPECT_EQ(pal.color(QPalette::WindowText), drawkit::toQColor(drawkit::clAqua));
    EXPECT_EQ(pal.color(QPalette::Window), drawkit::toQColor(drawkit::clBlack));
    EXPECT_TRUE(form.MagnetPFLLabel->autoFillBackground());
    EXPECT_EQ(form.MagnetPFLLabel->font().pixelSize(), 24);
    EXPECT_EQ(form.OpuscButton->text(), QString::fromUtf8("Opuść"));
    EXPECT_EQ(form.OpuscButton->geometry(), QRect(176, 40, 75, 25));
    EXPECT_EQ(form.MagnetPFLTimer->interval(), 100);
    // The timer only runs during playback; a form that has never played has no channel and an idle
    // timer.
    EXPECT_FALSE(form.MagnetPFLTimer->isActive());
    EXPECT_EQ(form.Channel(), nullptr);
}

TEST_F(Monitor, PlaysToTheEndAndClosesAtTheNextTickAfterTheChannelStops) {
    std::string data;
    // Two seconds of stereo 16-bit audio at 44.1 kHz, which the 2000 ms bounds below rely on. data
    // receives the raw sample bytes for the comparison at the end.
    const std::string path = makeWave("take.wav", WaveSpec{2, 44100, 16, 2 * 44100}, &data);
    play(path, 0, editors::mmElapsed, [&] {
        EXPECT_EQ(form.AdresLabel->text().toStdString(), path);
        EXPECT_TRUE(form.MagnetPFLTimer->isActive());
        ASSERT_NE(form.Channel(), nullptr);
        EXPECT_EQ(form.Channel()->FileName(), path);
        EXPECT_EQ(form.Channel()->Playing(), 1);
        // Asks for far more time than the file lasts; run() stops at the step in which the window
        // closes.
        run(10000);
    });
    EXPECT_TRUE(scriptRan_);
    EXPECT_TRUE(wasVisible_);
    // The channel stops at the first refill after the last sample was heard; the window goes
    // at the monitor's next tick, which here is the same moment.
    EXPECT_GE(stoppedAt_, 2000);  // not before the last sample has been heard
    // A stop is only noticed at a refill, so it comes at 2000 ms, which lies on the 400 ms grid,
    // or at the latest one refill later, at 2400 ms.
    EXPECT_LE(stoppedAt_, 2000 + kRefillMs);
    // run() calls the monitor's tick in the same step right after the refill, so the close happens
    // at the same virtual millisecond as the stop.
    EXPECT_EQ(closedAt_, stoppedAt_);
    EXPECT_FALSE(form.isVisible());
    // A playback that ends by itself leaves the dialog Rejected, the same as closing it by hand.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_FALSE(labels_.empty());
    EXPECT_EQ(labels_[8], "00:00");      // 900 ms
    EXPECT_EQ(labels_[9], "00:01");      // 1000 ms
    EXPECT_EQ(labels_.back(), "00:00");  // not playing any more: zero

    // The file was heard from its start, sample for sample.
    const std::vector<int16_t> heard = capture_->heardAs16Bit();
    // data holds interleaved 16-bit samples, so its sample count is its size / 2. What was heard
    // may run longer, with silence after the file, so only the first samples are compared.
    ASSERT_GE(heard.size(), data.size() / 2);
    const auto* file = reinterpret_cast<const int16_t*>(data.data());
    EXPECT_TRUE(std::equal(file, file + data.size() / 2, heard.begin()));

    // Afterwards the mixer and its channel are gone and nothing more is heard.
    EXPECT_EQ(form.Channel(), nullptr);
    EXPECT_FALSE(form.MagnetPFLTimer->isActive());
    // No buffers are left queued at the capture device once the window has closed.
    EXPECT_TRUE(capture_->buffers().empty());
}

TEST_F(Monitor, RunningTimeByMode) {
    // Twelve seconds of stereo audio, so the remaining time at 9.5 s is 2.5 s.
    const std::string path = makeWave("twelve.wav", WaveSpec{2, 44100, 16, 12 * 44100});
    struct Case {
        int mode;
        const char* at9500;
    } cases[] = {
        {editors::mmElapsed, "00:09"},
        {editors::mmRemaining, "00:02"},  // 12 s - 9.5 s
        {0, "00:00"},
        {3, "00:00"},
    };
    for (const Case& c : cases) {
        useCapture(44100, 0);
        // Resetting the clock puts each case's refills back at 400, 800 ms and so on, and gives
        // labels_ a fresh start.
        clockMs_ = 0;
        labels_.clear();
        play(path, 0, c.mode, [&] {
            // 95 steps of 100 ms, so the label is read at exactly 9500 ms.
            run(9500);
            EXPECT_EQ(labelText(form), c.at9500) << "mode " << c.mode;
            EXPECT_TRUE(form.isVisible());
            // The file still has 2.5 s to go, so the window has to be closed by clicking Opuść.
            form.OpuscButton->click();
        });
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(Monitor, RemainingTimeCountsDownToZeroAndCloses) {
    // Three seconds of mono audio at 22.05 kHz; the loop needs at least 20 labels before it ends.
    const std::string path = makeWave("three.wav", WaveSpec{1, 22050, 16, 3 * 22050});
    play(path, 0, editors::mmRemaining, [&] { run(10000); });
    ASSERT_GE(labels_.size(), 20u);
    EXPECT_EQ(labels_.front(), "00:02");  // 2.9 s left after the first 100 ms
    // Sorted when read back to front means the labels never increase from one step to the next.
    EXPECT_TRUE(std::is_sorted(labels_.rbegin(), labels_.rend()));  // never counts up
    EXPECT_EQ(labels_.back(), "00:00");
    EXPECT_GT(closedAt_, 3000);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Monitor, MinutesAreNotLimitedToTwoDigits) {
    // Playing 8000 Hz for 6010 s is 100 minutes and 10 seconds, kept cheap on disk by
    // writeSilentWave.
    writeSilentWave(hostFile("long.wav"), 8000, 100 * 60 + 10);
    const std::string path = audiotest::winPathOf(hostFile("long.wav"));
    // Starts at exactly 100 minutes, 6,000,000 ms.
    play(path, 100 * 60 * 1000, editors::mmElapsed, [&] {
        // After one step the position is 6,000,100 ms, which shows as "100:00".
        run(kStepMs);
        EXPECT_EQ(labelText(form), "100:00");
        // 1500 ms later the position is 6,001,600 ms, which shows as "100:01".
        run(1500);
        EXPECT_EQ(labelText(form), "100:01");
        // The label grows to show the third digit.
        const QFontMetrics metrics(form.MagnetPFLLabel->font());
        EXPECT_GE(form.MagnetPFLLabel->width(),
                  metrics.horizontalAdvance(QStringLiteral("100:01")));
        // 60 is the label's width before playback, as WindowLayout checks, so the label must have
        // grown.
        EXPECT_GT(form.MagnetPFLLabel->width(), 60);
        // The file has minutes left to play, so the script closes the window itself.
        form.reject();
    });
    EXPECT_TRUE(scriptRan_);
}

TEST_F(Monitor, AClickAnywhereClosesAtTheReleaseAndStopsTheSound) {
    const std::string path = makeWave("five.wav", WaveSpec{2, 44100, 16, 5 * 44100});
    struct Case {
        const char* name;
        std::function<QWidget*()> target;
        QPoint at;
    } cases[] = {
        {"form", [&] { return static_cast<QWidget*>(&form); }, QPoint(300, 60)},
        {"AdresLabel", [&] { return static_cast<QWidget*>(form.AdresLabel); }, QPoint(2, 2)},
        {"MagnetPFLLabel", [&] { return static_cast<QWidget*>(form.MagnetPFLLabel); },
         QPoint(5, 5)},
        {"OpuscButton", [&] { return static_cast<QWidget*>(form.OpuscButton); }, QPoint(10, 10)},
    };
    for (const Case& c : cases) {
        // Called before every case, so each case starts from the same capture state.
        useCapture(44100, 0);
        play(path, 0, editors::mmElapsed, [&] {
            // One second of audio is consumed and a refill is delivered, so sound is playing when
            // the click comes.
            capture_->advance(1000);
            form.Channel()->Tick();
            sendMouse(c.target(), QEvent::MouseButtonPress, c.at);
            // The window must survive the press; it closes only on the release.
            EXPECT_TRUE(form.isVisible()) << c.name << ": closed at the press";
            sendMouse(c.target(), QEvent::MouseButtonRelease, c.at);
            EXPECT_FALSE(form.isVisible()) << c.name << ": still open after the release";
        });
        EXPECT_EQ(form.result(), QDialog::Rejected) << c.name;
        // The sound stopped with the window: from here on only silence is heard.
        EXPECT_TRUE(capture_->buffers().empty()) << c.name;
        // Discards what was heard before the close, so only the following second is checked for
        // silence.
        capture_->clearHeard();
        capture_->advance(1000);
        const std::vector<int16_t> after = capture_->heardAs16Bit();
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }))
            << c.name;
    }
    // Each press was paired with its release, so the button is not left showing as pressed.
    EXPECT_FALSE(form.OpuscButton->isDown());
}

TEST_F(Monitor, EscapeCloses) {
    const std::string path = makeWave("esc.wav", WaveSpec{2, 44100, 16, 5 * 44100});
    play(path, 0, editors::mmElapsed, [&] {
        // Only the key press is sent, no release; the window must close on the press alone.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &press);
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_TRUE(scriptRan_);
    // Closing with Escape releases the channel, the same as the other ways of closing.
    EXPECT_EQ(form.Channel(), nullptr);
}

TEST_F(Monitor, StartsAtTheGivenPosition) {
    const std::string path = makeWave("pos.wav", WaveSpec{2, 44100, 16, 20 * 44100});
    play(path, 12000, editors::mmElapsed, [&] {
        run(kStepMs);
        // One step after starting at 12,000 ms, the position is 12.1 s, which shows as "00:12".
        EXPECT_EQ(labelText(form), "00:12");
        form.reject();
    });
}

TEST_F(Monitor, AFileThatCannotBePlayedFailsBeforeTheWindowOpens) {
    // A wave with no audio at all; missing.wav is never written.
    const std::string empty = makeWave("empty.wav", WaveSpec{2, 44100, 16, 0});
    const std::string missing = audiotest::winPathOf(hostFile("missing.wav"));
    for (const std::string& path : {empty, missing}) {
        bool shown = false;
        // If PlayOnMonitor wrongly ran its loop, this timer would fire: it marks the window as
        // shown and closes it so the test cannot hang.
        QTimer guard;
        guard.setSingleShot(true);
        guard.setInterval(0);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            shown = true;
            form.reject();
        });
        guard.start();
        // The exception must come before any window or channel exists; the three checks below
        // confirm nothing was left behind.
        EXPECT_THROW(form.PlayOnMonitor(path, 0, editors::mmElapsed, 0, 0, 0), std::exception)
            << path;
        EXPECT_FALSE(shown) << path;
        EXPECT_EQ(form.Channel(), nullptr);
        EXPECT_FALSE(form.MagnetPFLTimer->isActive());
        EXPECT_TRUE(capture_->buffers().empty());
    }
    // A second call on the empty file reads the exception's message, which EXPECT_THROW cannot
    // check.
    try {
        form.PlayOnMonitor(empty, 0, editors::mmElapsed, 0, 0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Audio file is empty.");
    }
    // The window still plays the next file.
    const std::string good = makeWave("good.wav", WaveSpec{2, 44100, 16, 44100});
    // The same form, after two failures, still plays a one-second file and closes after 1000 ms.
    play(good, 0, editors::mmElapsed, [&] { run(5000); });
    EXPECT_TRUE(wasVisible_);
    EXPECT_GT(closedAt_, 1000);
}

TEST_F(Monitor, WindowStandsJustAboveTheLastMousePress) {
    const std::string path = makeWave("place.wav", WaveSpec{2, 44100, 16, 5 * 44100});
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    services::LastMouseY = 200;
    play(path, 0, editors::mmElapsed, [&] {
        // The window's top lies 12 px above the press. For example, LastMouseY 200 puts it at
        // avail.top() + 188.
        EXPECT_EQ(form.pos().y(), avail.top() + 200 - 12);
        EXPECT_EQ(form.pos().x(), avail.center().x() - form.width() / 2);  // centred
        EXPECT_EQ(form.width(), 407);
        form.reject();
    });
    // An offset moves it down; left and width replace the window's own.
    play(
        path, 0, editors::mmElapsed,
        [&] {
            // An offset of 30 lowers the window by 30 px, to avail.top() + 218. left 50 and width
            // 300 replace the centred x and the 407 px width.
            EXPECT_EQ(form.pos(), QPoint(50, avail.top() + 200 + 30 - 12));
            EXPECT_EQ(form.width(), 300);
            form.reject();
        },
        30, 300, 50);
    // A press near the top of the screen never puts the caption above it.
    services::LastMouseY = 3;
    play(path, 0, editors::mmElapsed, [&] {
        // 3 - 12 would put the window at avail.top() - 9, so it is held at the top of the
        // available area instead.
        EXPECT_EQ(form.pos().y(), avail.top());
        EXPECT_EQ(form.pos().x(), 50);  // left 0 keeps the last left edge
        form.reject();
    });
}

TEST_F(Monitor, TheProcesssMonitorFormIsMadeOnceAndReused) {
    // MonitorForm returns the same object on every call, so the timer acts on the window that the
    // free PlayOnMonitor shows.
    editors::TDMagnetofon& a = editors::MonitorForm();
    EXPECT_EQ(&a, &editors::MonitorForm());
    const std::string path = makeWave("proc.wav", WaveSpec{2, 44100, 16, 44100});
    QTimer driver;
    driver.setSingleShot(true);
    driver.setInterval(0);
    bool ran = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        ran = a.isVisible();
        // The same stepping as run(), without the fixture's clock: a refill at every 400 ms of
        // this loop, then the monitor's tick.
        for (int t = 0; t < 5000 && a.isVisible(); t += kStepMs) {
            capture_->advance(kStepMs);
            if ((t + kStepMs) % kRefillMs == 0) a.Channel()->Tick();
            a.MagnetPFLTimerTimer();
        }
        // Closes the window if it is still open after 5 s, so the test cannot hang.
        if (a.isVisible()) a.reject();
    });
    driver.start();
    editors::PlayOnMonitor(path, 0, editors::mmElapsed, 0, 0, 0);
    EXPECT_TRUE(ran);
    // After the modal call returns, the shared form has dropped its channel.
    EXPECT_EQ(a.Channel(), nullptr);
}

}  // namespace
