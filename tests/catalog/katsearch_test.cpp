// "Szukaj" in the real catalog form under offscreen Qt, over a small library on the test's
// drive: the results window lists what was found, Enter lands on the recording in its own
// directory with the cursor on it, Esc returns to where the operator was, nothing found says
// so, a wrong term is refused, and the text typed is offered again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "catalog/dkatalog.h"
#include "catalog/navigation.h"
#include "catalog/searchresults.h"
#include "catalogfixture.h"
#include "drawkit/colors.h"
#include "platform/drivemap.h"
#include "services/texthelpers.h"
#include "wavebuilder.h"

using catalog::Entries;
using catalog::State;
using catalogtest::pl;
using testsupport::BoxKind;
using services::TextButton;

namespace {

// A recording of the given seconds (8 kHz mono silence) with the INFO items given
// (Windows-1250 values: ICMT the title, iwyk the performer, itin the intro).
std::string recording(int seconds, const std::vector<std::pair<std::string, std::string>>& info) {
    return testwave::WaveBuilder()
        .fmt(1, 8000, 16)
        .info(info)
        .data(std::string(static_cast<std::size_t>(seconds) * 16000, '\0'))
        .build();
}

class CatalogSearch : public catalogtest::CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        services::StartDir = drive.winPath();
        index_ = drive.hostPath("cache/index.sqlite").string();
        setenv("SONVERA_INDEX", index_.c_str(), 1);
        catalog::Settings.CzyNadkatalog = true;
        file("LIB/POP/A.WAV", recording(3, {{"ICMT", pl("Zażółć gęślą jaźń")}, {"iwyk", "Kowalski"}}));
        file("LIB/POP/B.WAV", recording(2, {{"ICMT", pl("Łódź nocą")}, {"iwyk", "Nowak"}}));
        file("LIB/JINGLE/C.WAV", recording(1, {{"ICMT", pl("Dżingiel poranny")}}));
        file("LIB/JINGLE/SUB/D.WAV", recording(2, {{"ICMT", "Dla Elizy"}, {"iwyk", "Beethoven"}}));
        config.Title = "Nagrania";
        config.Directory = "T:\\LIB";
        config.Extensions = ".WAV:.MP2:.MP3";
        config.AllowDelete = 1;
    }
    void TearDown() override {
        form.hide();
        unsetenv("SONVERA_INDEX");
        CatalogFixture::TearDown();
    }
    void open() {
        form.Open(config);
        form.show();
    }
    // Runs act on the results window once it is shown (the search runs first, drawing its
    // progress in an event loop of its own), then searches for text with Ctrl+F.
    void search(const std::string& text, std::function<void(catalog::TSearchResults&)> act,
                TextButton how = TextButton::Ok) {
        dialogs.answerText(how, pl(text.c_str()));
        shown_ = false;
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* results = dynamic_cast<catalog::TSearchResults*>(w);
                if (results == nullptr || !results->isVisible()) continue;
                poll->stop();
                poll->deleteLater();
                shown_ = true;
                act(*results);
                // Whatever act did, the window must not stay open.
                if (results->isVisible()) QTest::keyClick(results, Qt::Key_Escape);
                return;
            }
        });
        poll->start(5);
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        if (!shown_) {
            poll->stop();
            poll->deleteLater();
        }
    }
    std::string underCursor() const {
        const int i = State.PageFirst + State.Row - 1;
        return Entries[i].Name + Entries[i].Ext;
    }

    catalog::TKatalog form;
    catalog::KatStan config;
    std::string index_;
    bool shown_ = false;
};

// Where the pictures go for a look by eye ($SONVERA_SHOTS), or nowhere.
void saveShot(const QWidget& w, const char* name) {
    const char* dir = std::getenv("SONVERA_SHOTS");
    if (dir == nullptr) return;
    EXPECT_TRUE(const_cast<QWidget&>(w).grab().toImage().save(
        QString::fromUtf8(dir) + "/" + QString::fromUtf8(name)))
        << name;
}

TEST_F(CatalogSearch, EnterLandsOnTheRecordingInItsDirectory) {
    open();
    ASSERT_EQ(State.CurDir, "T:\\LIB");
    std::vector<std::string> titles, dirs;
    search("dla", [&](catalog::TSearchResults& results) {
        for (const catalog::SearchHit& h : results.Hits()) {
            titles.push_back(h.title);
            dirs.push_back(h.shownDirectory);
        }
        saveShot(results, "sonvera-search-results.png");
        QTest::keyClick(&results, Qt::Key_Return);
    });
    ASSERT_TRUE(shown_);
    EXPECT_EQ(titles, std::vector<std::string>{"Dla Elizy"});
    EXPECT_EQ(dirs, std::vector<std::string>{"JINGLE\\SUB"});
    EXPECT_EQ(State.CurDir, "T:\\LIB\\JINGLE\\SUB");
    EXPECT_EQ(underCursor(), "D.WAV");
    EXPECT_EQ(State.SelPath, "T:\\LIB\\JINGLE\\SUB\\D.WAV");
    saveShot(form, "sonvera-search-landed.png");
}

TEST_F(CatalogSearch, TheCursorChoosesAmongSeveralAndPolishLettersFold) {
    open();
    std::vector<std::string> titles;
    std::size_t cursorBefore = 99;
    // A performer's name, and a title's word typed without its Polish letters.
    search("nowak", [&](catalog::TSearchResults& results) {
        for (const catalog::SearchHit& h : results.Hits()) titles.push_back(h.title);
    });
    EXPECT_EQ(titles, std::vector<std::string>{pl("Łódź nocą")});
    titles.clear();
    search("LODZ", [&](catalog::TSearchResults& results) {
        for (const catalog::SearchHit& h : results.Hits()) titles.push_back(h.title);
    });
    EXPECT_EQ(titles, std::vector<std::string>{pl("Łódź nocą")});
    titles.clear();
    // Every recording with a performer, best first then by title: the cursor moves down to
    // the second and Enter goes there.
    search("Wyk=o", [&](catalog::TSearchResults& results) {
        for (const catalog::SearchHit& h : results.Hits()) titles.push_back(h.title);
        cursorBefore = results.Cursor();
        QTest::keyClick(&results, Qt::Key_Down);
        QTest::keyClick(&results, Qt::Key_Return);
    });
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(cursorBefore, 0u);
    // Ordered by title: Dla Elizy, Łódź nocą (Ł folds to L), Zażółć.
    EXPECT_EQ(titles[0], "Dla Elizy");
    EXPECT_EQ(titles[1], pl("Łódź nocą"));
    EXPECT_EQ(State.CurDir, "T:\\LIB\\POP");
    EXPECT_EQ(underCursor(), "B.WAV");
}

// A click on a column's head sorts the list by it; a second click turns the order round.
TEST_F(CatalogSearch, AClickOnAColumnHeadSortsByIt) {
    open();
    std::vector<std::vector<std::string>> orders;
    search("TotMs=1s..", [&](catalog::TSearchResults& results) {
        auto names = [&results] {
            std::vector<std::string> n;
            for (const catalog::SearchHit& h : results.Hits()) n.push_back(h.fileName);
            return n;
        };
        // "Czas" (the length), then "Czas" again, then "Wykonawca".
        for (const QPoint at : {QPoint(430, 44), QPoint(430, 44), QPoint(270, 44)}) {
            QTest::mouseClick(&results, Qt::LeftButton, Qt::NoModifier, at);
            orders.push_back(names());
        }
        EXPECT_EQ(results.Cursor(), 0u);
    });
    ASSERT_TRUE(shown_);
    ASSERT_EQ(orders.size(), 3u);
    // C 1 s, B and D 2 s (as they were), A 3 s.
    EXPECT_EQ(orders[0], (std::vector<std::string>{"C.WAV", "D.WAV", "B.WAV", "A.WAV"}));
    EXPECT_EQ(orders[1], (std::vector<std::string>{"A.WAV", "D.WAV", "B.WAV", "C.WAV"}));
    // Beethoven, Kowalski, Nowak; the jingle has no performer and sorts first (empty).
    EXPECT_EQ(orders[2], (std::vector<std::string>{"C.WAV", "D.WAV", "A.WAV", "B.WAV"}));
}

TEST_F(CatalogSearch, EscapeReturnsToWhereTheOperatorWas) {
    config.Directory = "T:\\LIB\\POP";
    config.SelName = "B.WAV";
    open();
    ASSERT_EQ(underCursor(), "B.WAV");
    search("poranny", [](catalog::TSearchResults& results) {
        ASSERT_EQ(results.Hits().size(), 1u);
        QTest::keyClick(&results, Qt::Key_Escape);
    });
    // Searched below POP only: the jingle is elsewhere.
    EXPECT_FALSE(shown_);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.last().Kind, BoxKind::Info);
    EXPECT_EQ(dialogs.last().Line1, pl("Nie znaleziono nagrań w T:\\LIB\\POP i niżej"));
    EXPECT_EQ(State.CurDir, "T:\\LIB\\POP");
    EXPECT_EQ(underCursor(), "B.WAV");
    // Ctrl+F in the prompt in place of Enter: the whole library (the drive), from here. (C:,
    // the host's root by default, is no drive of this library.)
    platform::mapDrive('C', std::string());
    search(
        "poranny",
        [](catalog::TSearchResults& results) {
            ASSERT_EQ(results.Hits().size(), 1u);
            EXPECT_EQ(results.Hits()[0].fileName, "C.WAV");
            EXPECT_EQ(results.Hits()[0].shownDirectory, "T:\\LIB\\JINGLE");
            QTest::keyClick(&results, Qt::Key_Escape);
        },
        TextButton::OkWider);
    EXPECT_TRUE(shown_);
    EXPECT_EQ(State.CurDir, "T:\\LIB\\POP");
    // Nothing anywhere: the scope said is the library's.
    search("nicnigdzie", [](catalog::TSearchResults&) {}, TextButton::OkWider);
    EXPECT_FALSE(shown_);
    EXPECT_EQ(dialogs.last().Line1, pl("Nie znaleziono nagrań w całej bibliotece"));
    platform::mapDrive('C', "/");

    config.Directory = "T:\\LIB";
    config.SelName = "POP";
    form.Open(config);
    const std::string before = underCursor();
    search("poranny", [](catalog::TSearchResults& results) {
        QTest::keyClick(&results, Qt::Key_Down);
        QTest::keyClick(&results, Qt::Key_Escape);
    });
    EXPECT_TRUE(shown_);
    EXPECT_EQ(State.CurDir, "T:\\LIB");
    EXPECT_EQ(underCursor(), before);
    EXPECT_FALSE(form.Finished());  // Esc closed the results, not the catalog
}

TEST_F(CatalogSearch, AWrongTermIsRefusedAndTheTextIsOfferedAgain) {
    open();
    search("Xyz=1", [](catalog::TSearchResults&) {});
    EXPECT_FALSE(shown_);
    ASSERT_GE(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].Kind, BoxKind::Text);
    EXPECT_EQ(dialogs.shown()[0].Line1, pl("Szukaj w T:\\LIB i niżej (Ctrl+F: w całej bibliotece):"));
    EXPECT_EQ(dialogs.shown()[0].Prefill, "");
    EXPECT_EQ(dialogs.last().Kind, BoxKind::Error);
    search("elizy", [](catalog::TSearchResults&) {});
    EXPECT_TRUE(shown_);
    const testsupport::ShownBox* second = nullptr;
    for (const testsupport::ShownBox& b : dialogs.shown())
        if (b.Kind == BoxKind::Text) second = &b;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Prefill, "Xyz=1");
    // The button's own hot key opens the same box.
    dialogs.answerText(TextButton::Cancel);
    const std::size_t before = dialogs.shown().size();
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.shown().size(), before + 1);
    EXPECT_EQ(dialogs.last().Prefill, "elizy");
    EXPECT_EQ(State.CurDir, "T:\\LIB");
}

TEST_F(CatalogSearch, WithoutAPlaceForTheIndexItFindsAllTheSame) {
    file("plik", "x");
    setenv("SONVERA_INDEX", drive.hostPath("plik/index.sqlite").c_str(), 1);
    open();
    search("elizy", [](catalog::TSearchResults& results) {
        QTest::keyClick(&results, Qt::Key_Return);
    });
    EXPECT_TRUE(shown_);
    EXPECT_EQ(State.CurDir, "T:\\LIB\\JINGLE\\SUB");
    EXPECT_EQ(underCursor(), "D.WAV");
    for (const testsupport::ShownBox& b : dialogs.shown()) {
        EXPECT_NE(b.Kind, BoxKind::Error) << b.Line1;
    }
}

TEST_F(CatalogSearch, PagingMovesByFourteenRowsAndClampsAtTheEnds) {
    // Thirty recordings with one word in common.
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "LIB/MANY/R%02d.WAV", i);
        char title[32];
        std::snprintf(title, sizeof title, "Wspolne %02d", i);
        file(name, recording(1, {{"ICMT", title}}));
    }
    open();
    std::vector<std::pair<std::size_t, std::size_t>> seen;  // (cursor, first shown)
    search("wspolne", [&](catalog::TSearchResults& results) {
        ASSERT_EQ(results.Hits().size(), 30u);
        for (Qt::Key k : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Up,
                          Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End}) {
            QTest::keyClick(&results, k);
            seen.emplace_back(results.Cursor(), results.FirstShown());
        }
        QTest::keyClick(&results, Qt::Key_Return);
    });
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {14, 14}, {28, 16}, {29, 16}, {28, 16}, {14, 2}, {0, 0}, {29, 16}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(State.CurDir, "T:\\LIB\\MANY");
    EXPECT_EQ(underCursor(), "R30.WAV");
}

}  // namespace
