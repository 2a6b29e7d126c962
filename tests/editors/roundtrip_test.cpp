// The description dialog end to end on files made by real encoders: a WAVE file from sox and
// an MP3 file from lame get Polish texts in every field and a value from every list; then
// sonvera-tool reads every value back, the audio is untouched, the chunk and the sidecar
// agree, and the next opening shows what was typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/sidecar.h"
#include "drawkit/qtext.h"
#include "editors/dopisnagr.h"
#include "scriptedpresenter.h"
#include "services/texthelpers.h"
#include "services/uievent.h"
#include "tempdrive.h"
#include "tool/tool.h"
#include "wavebuilder.h"

namespace {

namespace d = descriptions;
using editors::TDlgOpisNagr;

// Builds a QString from UTF-8 bytes, so the Polish letters in the entries reach the widgets
// intact.
QString q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Asks the shell whether the program can be found on the PATH, discarding the output; exit status
// 0 means it was found.
bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the whole file as raw bytes, in binary mode so nothing is translated, for byte-for-byte
// comparison before and after saving.
std::string readHost(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What goes into one control, and what the description keeps of it (cut to the field).
struct Entry {
    const char* control;  // the control's object name
    const char* field;    // name of the OpisType field, as sonvera-tool prints it
    std::string typed;    // UTF-8; a list item is picked, anything else typed
    std::string kept;     // UTF-8, what the field holds afterwards
};

// A fresh list on every call. Only the last entry keeps less than it picks: the field holds "POL"
// of "POL - polski", and the next opening must show "POL" as the list's current text.
std::vector<Entry> entries() {
    return {
        {"UtworEdit", "Tyt", "Źródło żółwia", "Źródło żółwia"},
        {"PlytaEdit", "Pta", "Łąki i pola", "Łąki i pola"},
        {"WykonawcaEdit", "Wyk", "Świętokrzyscy", "Świętokrzyscy"},
        {"SolistaEdit", "Sol", "Józef Ćwik", "Józef Ćwik"},
        {"KompozytorEdit", "Kom", "Grażyna Ślęzak", "Grażyna Ślęzak"},
        {"AutorEdit", "Aut", "Łukasz Żak", "Łukasz Żak"},
        {"ProducentEdit", "Pro", "Polskie Radio Łódź", "Polskie Radio Łódź"},
        {"WydawcaEdit", "Wyd", "Wydawnictwo Ńę", "Wydawnictwo Ńę"},
        {"RokEdit", "Rok", "2026", "2026"},
        {"TempoBPMEdit", "Bpm", "128", "128"},
        {"ZakonczEdit", "Zak", "Ż", "Ż"},
        {"KodEdit", "Kod", "KÓD-ŚĆ-123", "KÓD-ŚĆ-123"},
        {"JakoscEdit", "Jak", "ą1", "ą1"},
        {"TempoCaloscComboBox1", "Tmc", "2 - średnio-wolne", "2 - średnio-wolne"},
        {"TempoInComboBox", "Tmi", "4 - średnio-szybkie", "4 - średnio-szybkie"},
        {"TempoOutComboBox", "Tmo", "5 - szybkie", "5 - szybkie"},
        {"KategoriaComboBox", "Ktg", "Jingiel", "Jingiel"},
        {"GenderComboBox", "Gen", "M - Male (wokalista)", "M - Male (wokalista)"},
        {"EraComboBox", "Era", "5 - lata 2000", "5 - lata 2000"},
        {"Typ1ComboBox", "Typ", "N - boże narodzenie", "N - boże narodzenie"},
        {"NastrojComboBox", "Nas", "Ż – żywy", "Ż – żywy"},
        {"NarodowoscComboBox1", "Nar", "POL - polski", "POL"},
    };
}

class RoundTrip : public testsupport::TempDriveTest {
protected:
    // Each test starts from an emptied current description and reset event state, so nothing
    // carries over from an earlier test.
    void SetUp() override {
        TempDriveTest::SetUp();
        // Skipping in SetUp also skips the test body.
        if (!haveCommand("sox") || !haveCommand("lame"))
            GTEST_SKIP() << "sox and lame make the media (make deps installs them)";
        d::ClearOpis(d::CurrentOpis);
        services::resetEventState();
    }

    void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // Opens the dialog on a placeholder recording for the file, named up to the first dot
    // ("SOX.WAV" gives "SOX"), and returns the dialog's result.
    int open(const std::string& name, const std::function<void()>& act) {
        d::SygnalType s;
        d::MakePlaceholder(s, 1);
        s.FileName = drive.winPath(name);
        s.Name = name.substr(0, name.find('.'));
        // The zero-delay timer fires only once the dialog's event loop runs, so act works on the
        // shown dialog; if act did not close it, Opuść closes it so ShowDescriptionDialog returns.
        QTimer::singleShot(0, &form, [&] {
            act();
            if (form.isVisible()) form.OpuscButtonClick();
        });
        form.ShowDescriptionDialog(s, true);
        return form.result();
    }

    // "Key=value" lines of sonvera-tool show.
    std::map<std::string, std::string> show(const std::string& name) {
        // Runs the tool in-process on the host path. A line such as "MixMs=7000" becomes key
        // "MixMs" and value "7000", split at the first '='; lines without '=' are dropped and a
        // repeated key keeps its last value.
        std::ostringstream out, err;
        EXPECT_EQ(tool::RunTool({"show", drive.hostPath(name).string()}, out, err), 0) << err.str();
        std::map<std::string, std::string> values;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }

    // Lists are set by exact item text, so a missing item fails the test. Line edits get one key
    // press per character, so the edit's own key handling shapes the text, which must then equal
    // what was typed.
    void fillEverything() {
        for (const Entry& e : entries()) {
            QWidget* control = form.findChild<QWidget*>(e.control);
            ASSERT_NE(control, nullptr) << e.control;
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                const int i = combo->findText(q(e.typed));
                ASSERT_GE(i, 0) << e.typed;
                combo->setCurrentIndex(i);
            } else {
                auto* edit = qobject_cast<QLineEdit*>(control);
                edit->clear();
                for (const QChar ch : q(e.typed)) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(edit, &press);
                }
                ASSERT_EQ(edit->text(), q(e.typed)) << e.field;
            }
        }
        // "07" in the mix field is read back by the tool as MixMs 7000.
        form.MixEdit->setText("07");
        form.IntroEdit->setText("2");
        // setText clears the modified flag, so it is set again for the focus-out handling to take
        // the value up as typed input.
        form.IntroEdit->setModified(true);  // as typed
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(form.IntroEdit, &leave);
    }

    // typ, rate and mode are the header texts exactly as the dialog shows them, padding included.
    void checkRoundTrip(const std::string& name, const std::string& typ, const std::string& rate,
                        const std::string& mode) {
        const std::filesystem::path host = drive.hostPath(name);
        const std::string before = readHost(host);
        // Stays -1 unless act ran and read the new start from the cue editor.
        int32_t newStart = -1;
        const int result = open(name, [&] {
            EXPECT_EQ(form.TypEdit->text(), q(typ));
            EXPECT_EQ(form.CzestProbkEdit->text(), q(rate));
            EXPECT_EQ(form.TrybEdit->text(), q(mode));
            newStart = form.CueEditor().Times().NowyPoczatek;
            fillEverything();
            // The answer is queued before the click, so the question that accepting raises is
            // answered Yes.
            presenter.answerDecision(services::DecisionAnswer::Yes);
            form.AkceptujButton->click();
        });
        // Only the Akceptuj click closes with Accepted; the fallback Opuść in open would give a
        // different result.
        ASSERT_EQ(result, QDialog::Accepted);

        // sonvera-tool reads every value back.
        std::map<std::string, std::string> shown = show(name);
        // A field the tool did not print reads as an empty string through operator[], so it fails
        // against the kept text.
        for (const Entry& e : entries()) EXPECT_EQ(shown[e.field], e.kept) << e.field;
        EXPECT_EQ(shown["Title"], "Źródło żółwia");
        EXPECT_EQ(shown["MixMs"], "7000");
        // The intro is kept relative to the new start: with a new start of 0, intro "2" gives
        // IntMs 2000.
        EXPECT_EQ(shown["IntMs"], std::to_string(newStart + 2000));

        // The audio is untouched: the MP3 as a whole, the WAVE's data chunk.
        const std::string after = readHost(host);
        // The MP3 must be identical byte for byte; the WAVE is compared only by its data chunk,
        // because the chunks around it may change.
        if (name.ends_with(".MP3")) {
            EXPECT_EQ(after, before);
        } else {
            auto dataOf = [](const std::string& file) {
                for (const testwave::FoundChunk& c : testwave::WalkChunks(file))
                    if (c.id == "data") return c.body;
                return std::string();
            };
            // Guards against both sides lacking a data chunk and still comparing equal.
            EXPECT_FALSE(dataOf(before).empty());
            EXPECT_EQ(dataOf(after), dataOf(before));

            // The chunk and the sidecar carry the same texts and cue times.
            d::OpisType chunk, sidecar;
            // ReadSidecar fills both the description and the cue times of times, which the time
            // lines below compare against the chunk.
            d::ReadInfoChunk(drive.winPath(name), chunk);
            d::SygnalType times;
            times.FileName = drive.winPath(name);
            d::ReadSidecar(times, sidecar);
            for (const d::SidecarLine& line : d::kSidecarLines) {
                // A text line is compared only when some info item with the same member is marked
                // Read.
                if (line.Member != nullptr) {
                    // The lists of the DJ group live in the sidecar alone.
                    const bool inChunk = std::any_of(d::kInfoItems.begin(), d::kInfoItems.end(),
                                                     [&](const d::InfoItemInfo& i) {
                                                         return i.Member == line.Member && i.Read;
                                                     });
                    if (!inChunk) continue;
                    EXPECT_EQ((chunk.*line.Member).str(), (sidecar.*line.Member).str()) << line.Key;
                } else if (line.TimeIndex >= 0) {
                    // TimeIndex selects from this array and from kCueTimeMembers alike, so both
                    // must list the times in the same order.
                    static const d::OpisMember kTexts[] = {
                        &d::OpisType::Tot, &d::OpisType::Int, &d::OpisType::Out, &d::OpisType::Mix,
                        &d::OpisType::NwP, &d::OpisType::NwK, &d::OpisType::FIn, &d::OpisType::FOu,
                        &d::OpisType::LpP, &d::OpisType::LpK, &d::OpisType::FrP, &d::OpisType::FrK};
                    EXPECT_EQ((chunk.*kTexts[line.TimeIndex]).str(),
                              services::FormatCueTime(times.*d::kCueTimeMembers[line.TimeIndex]))
                        << line.Key;
                }
            }
        }

        // The next opening shows exactly what was typed (as far as the field keeps it).
        open(name, [&] {
            // The second opening scripts no answer and clicks nothing; open closes it with Opuść
            // and its result is not checked.
            for (const Entry& e : entries()) {
                QWidget* control = form.findChild<QWidget*>(e.control);
                ASSERT_NE(control, nullptr) << e.control;
                const QString text = qobject_cast<QComboBox*>(control)
                                         ? qobject_cast<QComboBox*>(control)->currentText()
                                         : qobject_cast<QLineEdit*>(control)->text();
                EXPECT_EQ(text, q(e.kept)) << e.field;
            }
            // The stored 7000 ms shows again as "07".
            EXPECT_EQ(form.MixEdit->text(), "07");
        });
    }

    testsupport::ScriptedPresenter presenter;
    // One dialog per test, reused by both openings.
    TDlgOpisNagr form;
};

TEST_F(RoundTrip, SoxWave) {
    // Three seconds of a 440 Hz sine, 44100 Hz, two channels, 16 bits.
    run("sox -n -r 44100 -c 2 -b 16 '" + drive.hostPath("SOX.WAV").string() + "' synth 3 sine 440");
    checkRoundTrip("SOX.WAV", "liniowy PCM,    16 bitów", "44100 Hz", "stereo");
}

TEST_F(RoundTrip, SoxWaveAt8000HzMono) {
    run("sox -n -r 8000 -c 1 -b 16 '" + drive.hostPath("MONO.WAV").string() + "' synth 2 sine 440");
    // The dialog pads the rate, so 8000 Hz shows with a leading space.
    checkRoundTrip("MONO.WAV", "liniowy PCM,    16 bitów", " 8000 Hz", "mono");
}

TEST_F(RoundTrip, LameMp3At64kbits) {
    const std::string wav = drive.hostPath("src.wav").string();
    run("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 3 sine 440");
    // A 64 kbit/s MP3 at 44.1 kHz, made from the sox file.
    run("lame --quiet -b 64 --resample 44.1 '" + wav + "' '" + drive.hostPath("LAME.MP3").string() +
        "'");
    checkRoundTrip("LAME.MP3", "kompresja MPEG-3,     64kB/s", "44100 Hz", "stereo");
}

}  // namespace
