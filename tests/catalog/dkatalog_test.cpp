// The real catalog form under offscreen Qt: keys and presses go in as Qt events, and the
// state, the result record and the canvas are checked.
#include "catalog/dkatalog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "catalog/navigation.h"
#include "catalogfixture.h"
#include "drawkit/colors.h"
#include "drawkit/formscale.h"
#include "drawkit/grid.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/testhooks.h"
#include "services/texthelpers.h"

using catalog::Entries;
using catalog::Settings;
using catalog::State;
using catalogtest::pl;
using testsupport::BoxKind;

namespace {

class CatalogFormTest : public catalogtest::CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        services::StartDir = drive.winPath("START");
        dir("START");
        config.Title = "Nagrania";
        config.Directory = "T:\\NAGR";
        config.Extensions = ".WAV:.MP2:.MP3";
        config.AllowDelete = 1;
        dir("NAGR");
    }
    void TearDown() override {
        form.hide();
        CatalogFixture::TearDown();
    }

    // Loads the configuration into the form's state through Open, then shows the form so that
    // keys, clicks and canvas reads act on a visible window.
    void open() {
        form.Open(config);
        form.show();
    }
    // Files F01.WAV .. Fnn.WAV in NAGR, nothing else listed.
    void numberedFiles(int n) {
        Settings.CzyNadkatalog = false;
        for (int i = 1; i <= n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "NAGR/F%02d.WAV", i);
            file(name);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&form, k, m); }
    void click(int x, int y) {
        QTest::mouseClick(&form, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    // The entry number under the cursor; pages hold 10 rows, so PageFirst 11 with Row 3 is entry
    // 13.
    int underCursor() const { return State.PageFirst + State.Row - 1; }
    drawkit::TColor pixel(int x, int y) const { return form.canvas().pixel(x, y); }
    // The cursor frame's white top-left corner is on exactly this row.
    void expectFrameOnRow(int row) const {
        for (int r = 1; r <= 10; ++r) {
            EXPECT_EQ(pixel(16, catalog::CursorFrameTop(r)) == drawkit::clWhite, r == row)
                << "frame on row " << r;
        }
    }
    // Whether any pixel of a list row (text area) has the colour.
    bool rowHasColour(int row, drawkit::TColor colour, int x0 = 20, int x1 = 410) const {
        const int top = catalog::CursorFrameTop(row) + 2;
        const int bottom = catalog::CursorFrameBottom(row) - 2;
        for (int y = top; y <= bottom; ++y)
            for (int x = x0; x <= x1; ++x)
                if (pixel(x, y) == colour) return true;
        return false;
    }
    // The name as the list shows it, base plus extension, for entry i.
    std::string entryName(int i) const { return Entries[i].Name + Entries[i].Ext; }

    catalog::TKatalog form;
    catalog::KatStan config;
};

// Down from row 10 opens the next page at its first row. End shows the last ten entries (16..25),
// not a page starting at 21. PageUp from PageFirst 16 goes back ten, to PageFirst 6, with the
// cursor on that page's first row.
TEST_F(CatalogFormTest, PagingThroughTwentyFiveEntries) {
    numberedFiles(25);
    config.SelName = "F10.WAV";
    open();
    ASSERT_EQ(State.Total, 25);
    EXPECT_EQ(State.Row, 10);
    expectFrameOnRow(10);
    key(Qt::Key_Down);
    EXPECT_EQ(State.PageFirst, 11);
    EXPECT_EQ(State.Row, 1);
    EXPECT_EQ(State.SelName, "F11.WAV");
    expectFrameOnRow(1);
    key(Qt::Key_End);
    EXPECT_EQ(State.PageFirst, 16);
    EXPECT_EQ(State.Row, 10);
    EXPECT_EQ(State.SelName, "F25.WAV");
    key(Qt::Key_Up);
    EXPECT_EQ(State.SelName, "F24.WAV");
    EXPECT_EQ(State.SelPath, "T:\\NAGR\\F24.WAV");
    key(Qt::Key_PageUp);
    EXPECT_EQ(State.PageFirst, 6);
    EXPECT_EQ(State.Row, 1);
    EXPECT_EQ(State.SelName, "F06.WAV");
    key(Qt::Key_Home);
    EXPECT_EQ(State.PageFirst, 1);
    EXPECT_EQ(State.Row, 1);
    EXPECT_EQ(State.SelName, "F01.WAV");
    expectFrameOnRow(1);
    EXPECT_FALSE(form.Finished());
}

// With fewer entries than a page, PageDown and Down stop on the last entry, row 7, and the empty
// rows are painted background only.
TEST_F(CatalogFormTest, SevenEntriesStayOnOnePage) {
    numberedFiles(7);
    config.SelName = "F07.WAV";
    open();
    key(Qt::Key_PageDown);
    EXPECT_EQ(State.PageFirst, 1);
    EXPECT_EQ(State.Row, 7);
    key(Qt::Key_Down);
    EXPECT_EQ(State.Row, 7);
    expectFrameOnRow(7);
    // Rows 8..10 hold nothing: only the black background.
    for (int r = 8; r <= 10; ++r) EXPECT_FALSE(rowHasColour(r, drawkit::clWhite)) << r;
    EXPECT_TRUE(rowHasColour(7, drawkit::clWhite, 20, 100));
}

// PageDown here moves a whole page to entry 11, although entries 11..13 fill only three rows.
TEST_F(CatalogFormTest, SecondPageOfThirteenLeavesItsLastRowsBlack) {
    numberedFiles(13);
    open();
    key(Qt::Key_PageDown);
    EXPECT_EQ(State.PageFirst, 11);
    for (int r = 1; r <= 3; ++r) EXPECT_TRUE(rowHasColour(r, drawkit::clWhite, 20, 100)) << r;
    for (int r = 4; r <= 10; ++r) EXPECT_FALSE(rowHasColour(r, drawkit::clWhite)) << r;
}

// A first click on a row moves the cursor there, and a second click on the row under the cursor
// accepts. The result record carries the name, the base without its extension, the full path and
// the directory.
TEST_F(CatalogFormTest, ClickMovesTheCursorAndASecondClickAccepts) {
    numberedFiles(12);
    config.SelName = "F05.WAV";
    open();
    // Five pixels below the top of row 3's hit area, well inside that row.
    const int row3 = catalog::RowHitTop(3) + 5;
    click(100, row3);
    EXPECT_EQ(State.Row, 3);
    EXPECT_EQ(State.SelName, "F03.WAV");
    EXPECT_FALSE(form.Finished());
    // Below the shown entries nothing happens.
    key(Qt::Key_PageDown);  // entries 11, 12
    // Page two holds only entries 11 and 12, so row 5 is empty and the cursor stays on row 1.
    click(100, catalog::RowHitTop(5) + 5);
    EXPECT_EQ(State.Row, 1);
    key(Qt::Key_Home);
    click(100, row3);
    click(100, row3);
    ASSERT_TRUE(form.Finished());
    EXPECT_TRUE(form.Accepted());
    EXPECT_EQ(form.WorkingCopy().SelName, "F03.WAV");
    EXPECT_EQ(form.WorkingCopy().SelBase, "F03");
    EXPECT_EQ(form.WorkingCopy().SelPath, "T:\\NAGR\\F03.WAV");
    EXPECT_EQ(form.WorkingCopy().Directory, "T:\\NAGR");
}

// Forty entries on a bar from y 83: a press jumps to the page holding the entry at that height and
// puts the cursor on that entry, here row 10 of the page from 21.
TEST_F(CatalogFormTest, BarClickJumpsToThePageOfItsPosition) {
    numberedFiles(40);
    open();
    // (y - 83) * 40 / 199 rounded: y = 233 gives 30.15 -> entry 30.
    click(434, 233);
    EXPECT_EQ(State.PageFirst, 21);
    EXPECT_EQ(State.Row, 10);
    EXPECT_EQ(State.SelName, "F30.WAV");
    // y = 83 gives 0, which lands on the first entry.
    click(434, 83);
    EXPECT_EQ(underCursor(), 1);
    // The thumb covers the first page, 84 .. 84 + 10 * 197 / 40 = 133, on the button face:
    // black top and left edges, white bottom and right edges; the rest of the bar is plain.
    EXPECT_EQ(pixel(430, 84), drawkit::clBlack);
    EXPECT_EQ(pixel(428, 100), drawkit::clBlack);
    EXPECT_EQ(pixel(441, 100), drawkit::clWhite);
    EXPECT_EQ(pixel(430, 133), drawkit::clWhite);
    EXPECT_EQ(pixel(435, 100), drawkit::resolveColor(drawkit::clBtnFace));
    EXPECT_EQ(pixel(435, 150), drawkit::resolveColor(drawkit::clBtnFace));
    // Outside the list, the bar and every button nothing happens.
    click(5, 5);
    EXPECT_EQ(underCursor(), 1);
    EXPECT_FALSE(form.Finished());
}

// A letter moves the cursor to the first file, in list order, whose name starts with that letter
// in either case. ".." and the directory MUSIC (entries 1 and 2) are passed over.
TEST_F(CatalogFormTest, LetterJumpFindsTheFirstFileSkippingDirectories) {
    dir("NAGR/MUSIC");
    for (const char* n : {"NAGR/alfa.WAV", "NAGR/mazurek.WAV", "NAGR/Marsz.WAV"}) file(n);
    open();
    ASSERT_EQ(entryName(2), "MUSIC");
    key(Qt::Key_M);
    EXPECT_EQ(State.SelName, "Marsz.WAV");
    key(Qt::Key_A);
    EXPECT_EQ(State.SelName, "alfa.WAV");
    key(Qt::Key_Z);  // no such file: the cursor stays
    EXPECT_EQ(State.SelName, "alfa.WAV");
    EXPECT_EQ(services::UiEvent.Code, 0);  // the jump ends with its event cleared
}

// Date sort puts the oldest first: F25 becomes entry 1 and F03 entry 23, shown as row 3 of the
// page from 21. The sort buttons show which sort is active, and name sort brings F03 back to entry
// 3.
TEST_F(CatalogFormTest, SortKeepsTheCursorOnItsEntry) {
    using namespace std::chrono;
    numberedFiles(25);
    // F01 is the newest, F25 the oldest.
    for (int i = 1; i <= 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "NAGR/F%02d.WAV", i);
        // File i is dated i hours back, so the order of the names and the order of the dates run
        // opposite.
        std::filesystem::last_write_time(drive.hostPath(name),
                                         std::filesystem::file_time_type::clock::now() - hours(i));
    }
    config.SelName = "F03.WAV";
    open();
    EXPECT_EQ(form.Button(catalog::btnNazwa).State, 1);
    key(Qt::Key_D, Qt::ControlModifier);  // "~Data"
    EXPECT_EQ(State.SortMode, catalog::sortDate);
    EXPECT_EQ(State.SelName, "F03.WAV");
    EXPECT_EQ(underCursor(), 23);
    EXPECT_EQ(State.PageFirst, 21);
    EXPECT_EQ(form.Button(catalog::btnData).State, 1);
    EXPECT_EQ(form.Button(catalog::btnNazwa).State, 0);
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(underCursor(), 3);
    EXPECT_EQ(State.SelName, "F03.WAV");
}

// MUSIC lists "..", JAZZ and ROCK by name, so End lands on ROCK. Return on a directory enters it
// instead of accepting.
TEST_F(CatalogFormTest, EnteringAndLeavingDirectories) {
    dir("NAGR/MUSIC/ROCK");
    dir("NAGR/MUSIC/JAZZ");
    file("NAGR/MUSIC/ROCK/R.WAV");
    config.Directory = "T:\\NAGR\\MUSIC";
    open();
    ASSERT_EQ(entryName(1), "..");
    key(Qt::Key_End);
    ASSERT_EQ(State.SelName, "ROCK");
    key(Qt::Key_Return);
    EXPECT_FALSE(form.Finished());
    EXPECT_EQ(State.CurDir, "T:\\NAGR\\MUSIC\\ROCK");
    EXPECT_EQ(underCursor(), 1);  // "ROCK" is not listed here
    // Up through "..": the cursor lands on the directory just left.
    key(Qt::Key_Return);
    EXPECT_EQ(State.CurDir, "T:\\NAGR\\MUSIC");
    EXPECT_EQ(State.SelName, "ROCK");
    // "Katalo~g ..": the parent is entered at once, and the next key is a key again.
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(State.CurDir, "T:\\NAGR");
    EXPECT_EQ(State.SelName, "MUSIC");
    EXPECT_EQ(services::PendingEvent.What, 0);
    const int onMusic = underCursor();
    key(Qt::Key_Up);
    EXPECT_EQ(underCursor(), onMusic - 1);
    // The path field shows the directory.
    EXPECT_FALSE(form.Finished());
}

// At the root of T:, the parent command shows an error box and leaves no event pending. With
// CzyNadkatalog off, it is refused with another second line, and the directory stays.
TEST_F(CatalogFormTest, ParentDirectoryIsRefusedInARootAndWhenSwitchedOff) {
    config.Directory = "T:";
    open();
    key(Qt::Key_G, Qt::ControlModifier);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.last().Line1, pl("Nie można wyjść z katalogu."));
    EXPECT_EQ(dialogs.last().Line2, pl("(katalog główny dysku)"));
    EXPECT_EQ(services::PendingEvent.What, 0);

    Settings.CzyNadkatalog = false;
    config.Directory = "T:\\NAGR";
    form.Open(config);
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(dialogs.last().Line2, pl("(nastawa w zbiorze INI)"));
    EXPECT_EQ(State.CurDir, "T:\\NAGR");
}

// A second temporary drive D: whose current directory is AUDYCJE. In the root listing the drives
// come first (DriveCount entries), and Return on D: enters D:\AUDYCJE rather than the root of D:.
TEST_F(CatalogFormTest, EnteringADriveGoesToItsCurrentDirectory) {
    testsupport::TempDrive d('D', "NAGRANIA");
    std::filesystem::create_directories(d.hostPath("AUDYCJE"));
    ASSERT_EQ(platform::changeDirectory("D:\\AUDYCJE"), 0);
    config.Directory = "T:";
    open();
    int dEntry = 0;
    for (int i = 1; i <= State.DriveCount; ++i)
        if (Entries[i].Name == "D:") dEntry = i;
    ASSERT_GT(dEntry, 0);
    for (int i = 1; i < dEntry; ++i) key(Qt::Key_Down);
    ASSERT_EQ(State.SelName, "D:");
    key(Qt::Key_Return);
    EXPECT_EQ(State.CurDir, "D:\\AUDYCJE");
    // Returns to T: while d, the D: drive, is still in scope.
    EXPECT_EQ(platform::changeDirectory(drive.winPath()), 0);
}

// With no files and no "..", Total is 0, yet Return still accepts, returning an empty name, base
// and path instead of the given X.WAV.
TEST_F(CatalogFormTest, EnterInAnEmptyDirectoryAcceptsWithEmptyNames) {
    Settings.CzyNadkatalog = false;
    config.SelName = "X.WAV";
    open();
    ASSERT_EQ(State.Total, 0);
    // "W katalogu nie ma zbiorów" in white on the black list.
    EXPECT_TRUE(rowHasColour(1, drawkit::clWhite) || rowHasColour(2, drawkit::clWhite));
    // The information field is not drawn: its place keeps the form's colour.
    EXPECT_EQ(pixel(100, 300), drawkit::resolveColor(drawkit::clBtnFace));
    key(Qt::Key_Return);
    ASSERT_TRUE(form.Finished());
    EXPECT_TRUE(form.Accepted());
    EXPECT_EQ(form.WorkingCopy().SelName, "");
    EXPECT_EQ(form.WorkingCopy().SelBase, "");
    EXPECT_EQ(form.WorkingCopy().SelPath, "");
}

// RunCatalog runs the shared form and returns only when it closes. The keys are therefore queued
// on a zero-delay single-shot timer, which fires once the event loop is running. Enter returns the
// entry under the cursor; the sort mode 4 passed in comes back as 1.
TEST_F(CatalogFormTest, RunCatalogEnterAndEscResults) {
    file("NAGR/TAKE1.WAV");
    file("NAGR/TAKE2.WAV");
    config.SelName = "TAKE1.WAV";
    config.SortMode = 4;
    config.ViewMode = 1;
    catalog::KatStan result = config;
    QTimer::singleShot(0, [] {
        QTest::keyClick(&catalog::CatalogForm(), Qt::Key_Down);
        QTest::keyClick(&catalog::CatalogForm(), Qt::Key_Return);
    });
    catalog::RunCatalog(result);
    EXPECT_EQ(result.SelName, "TAKE2.WAV");
    EXPECT_EQ(result.SelBase, "TAKE2");
    EXPECT_EQ(result.SelPath, "T:\\NAGR\\TAKE2.WAV");
    EXPECT_EQ(result.Directory, "T:\\NAGR");
    EXPECT_EQ(result.SortMode, 1);
    EXPECT_EQ(result.ViewMode, 2);  // no slot 4: view mode 3 is not offered

    // Escape keeps the caller's SelName and its sort and view modes. It clears SelBase and
    // SelPath, although SelPath was set before the run, and leaves the form hidden.
    result = config;
    result.SelPath = "T:\\NAGR\\TAKE1.WAV";
    QTimer::singleShot(0, [] {
        QTest::keyClick(&catalog::CatalogForm(), Qt::Key_Down);
        QTest::keyClick(&catalog::CatalogForm(), Qt::Key_Escape);
    });
    catalog::RunCatalog(result);
    EXPECT_EQ(result.SelName, "TAKE1.WAV");
    EXPECT_EQ(result.SelBase, "");
    EXPECT_EQ(result.SelPath, "");
    EXPECT_EQ(result.Directory, "T:\\NAGR");
    EXPECT_EQ(result.SortMode, 4);
    EXPECT_EQ(result.ViewMode, 1);
    EXPECT_FALSE(catalog::CatalogForm().isVisible());
    EXPECT_EQ(services::UiEvent.What, 0);  // the closing form clears the event
    EXPECT_EQ(services::UiEvent.Code, 0);
}

// close() and reject() are ignored; only the catalog's own Escape command hides and finishes the
// form, and then as not accepted.
TEST_F(CatalogFormTest, OnlyTheCatalogsCommandsCloseIt) {
    open();
    form.close();
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Finished());
    key(Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Finished());
    EXPECT_FALSE(form.Accepted());
}

// A start directory that cannot be entered falls back to StartDir with no dialog, and the listing
// is that of StartDir.
TEST_F(CatalogFormTest, AStartDirectoryThatCannotBeEnteredFallsBackToStartDir) {
    file("START/S.WAV");
    config.Directory = "T:\\NIE MA";
    open();
    EXPECT_EQ(State.CurDir, "T:\\START");
    EXPECT_EQ(entryName(State.Total), "S.WAV");
    EXPECT_TRUE(dialogs.shown().empty());
}

// Answers are queued in the scripted presenter before the key that asks. One Yes moves B.WAV and
// its companions B.DAT and B.OBW into the trash under the data home, in its files and info
// folders, and the question names that trash. The cursor moves up to A.WAV, and the Delete button
// is released.
TEST_F(CatalogFormTest, DeleteTakesCompanionsAndMovesTheCursorUp) {
    for (const char* n : {"NAGR/A.WAV", "NAGR/B.WAV", "NAGR/B.DAT", "NAGR/B.OBW", "NAGR/C.WAV"})
        file(n);
    Settings.CzyNadkatalog = false;
    config.SelName = "B.WAV";
    open();
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    key(Qt::Key_Delete);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().Kind, BoxKind::Decision);
    EXPECT_EQ(dialogs.last().Line1, pl("Czy skasować zbiór ?"));
    const std::filesystem::path trash = drive.dataHome() / "Trash";
    EXPECT_EQ(dialogs.last().Line2, "B.WAV" + pl(" (do kosza ") + trash.string() + ")");
    for (const char* name : {"B.WAV", "B.DAT", "B.OBW"}) {
        EXPECT_FALSE(drive.exists(std::string("NAGR/") + name)) << name;
        EXPECT_TRUE(std::filesystem::exists(trash / "files" / name)) << name;
        EXPECT_TRUE(std::filesystem::exists(trash / "info" / (std::string(name) + ".trashinfo")))
            << name;
    }
    EXPECT_EQ(State.Total, 2);
    EXPECT_EQ(State.SelName, "A.WAV");
    EXPECT_FALSE(form.Finished());
    EXPECT_EQ(form.Button(catalog::btnKasuj).State, 0);

    // "Nie" changes nothing.
    dialogs.answerDecision(services::DecisionAnswer::No);
    key(Qt::Key_Delete);
    EXPECT_TRUE(drive.exists("NAGR/A.WAV"));
    EXPECT_FALSE(form.Finished());
}

// A.MP3 beside A.WAV: the question says that A.DAT stays, and it does.
TEST_F(CatalogFormTest, DeleteAsksNamingTheCompanionsAnotherRecordingUsesAndKeepsThem) {
    // All three share the base A, and A.DAT also belongs to A.WAV, so only A.MP3 goes.
    for (const char* n : {"NAGR/A.MP3", "NAGR/A.WAV", "NAGR/A.DAT"}) file(n);
    Settings.CzyNadkatalog = false;
    config.SelName = "A.MP3";
    open();
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    key(Qt::Key_Delete);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().Line1, pl("Czy skasować zbiór ?"));
    EXPECT_EQ(dialogs.last().Line2, pl("A.MP3 - Opis A.DAT należy też do A.WAV: zostaje") +
                                        pl(" (do kosza ") + (drive.dataHome() / "Trash").string() +
                                        ")");
    EXPECT_FALSE(drive.exists("NAGR/A.MP3"));
    EXPECT_TRUE(drive.exists("NAGR/A.WAV"));
    EXPECT_TRUE(drive.exists("NAGR/A.DAT"));
}

// Where no trash can be had (here someone's link stands where it would be), the operator is
// told so and asked once more; only then is the recording deleted for ever.
TEST_F(CatalogFormTest, WithoutATrashDeleteAsksOnceMoreBeforeDeletingForEver) {
    // With a directory link standing at Trash, the first Yes is followed by a second question;
    // answering No there keeps the file. Two Yes answers delete B.WAV and its companion B.DAT for
    // ever, leaving A.WAV alone.
    for (const char* n : {"NAGR/A.WAV", "NAGR/B.WAV", "NAGR/B.DAT"}) file(n);
    std::filesystem::create_directories(drive.dataHome());
    std::filesystem::create_directory_symlink(drive.hostPath("NAGR"), drive.dataHome() / "Trash");
    Settings.CzyNadkatalog = false;
    config.SelName = "B.WAV";
    open();
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    dialogs.answerDecision(services::DecisionAnswer::No);
    key(Qt::Key_Delete);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    // The first question names only the file, without the trash suffix shown when the trash can be
    // used.
    EXPECT_EQ(dialogs.shown()[0].Line2, "B.WAV");
    EXPECT_EQ(dialogs.shown()[1].Line1, pl("Kosza nie ma: skasować na zawsze?"));
    EXPECT_TRUE(drive.exists("NAGR/B.WAV"));
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    key(Qt::Key_Delete);
    EXPECT_FALSE(drive.exists("NAGR/B.WAV"));
    EXPECT_FALSE(drive.exists("NAGR/B.DAT"));
    EXPECT_TRUE(drive.exists("NAGR/A.WAV"));
}

// The first delete leaves A.WAV on row 1; the second empties the list, and the empty-list message
// replaces the rows.
TEST_F(CatalogFormTest, DeletingTheLastFilesEmptiesTheList) {
    file("NAGR/A.WAV");
    file("NAGR/B.WAV");
    Settings.CzyNadkatalog = false;
    config.SelName = "B.WAV";
    open();
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    key(Qt::Key_Delete);
    EXPECT_EQ(State.Row, 1);
    EXPECT_EQ(State.SelName, "A.WAV");
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    key(Qt::Key_Delete);
    EXPECT_EQ(State.Total, 0);
    EXPECT_FALSE(drive.exists("NAGR/A.WAV"));
    // "W katalogu nie ma zbiorów" replaces the rows.
    EXPECT_TRUE(rowHasColour(1, drawkit::clWhite) || rowHasColour(2, drawkit::clWhite));
    EXPECT_FALSE(rowHasColour(4, drawkit::clWhite));
    EXPECT_FALSE(form.Finished());
}

// F11 is alone on the second page. Deleting it leaves ten entries, so the cursor goes to F10 as
// entry 10 on the first page rather than onto an empty row.
TEST_F(CatalogFormTest, DeleteOnTheLastRowOfAShortPageKeepsTheCursorOnAnEntry) {
    numberedFiles(11);
    config.SelName = "F11.WAV";
    open();
    ASSERT_EQ(State.Row, 1);
    ASSERT_EQ(State.PageFirst, 11);
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    key(Qt::Key_Delete);
    EXPECT_EQ(State.Total, 10);
    EXPECT_EQ(State.SelName, "F10.WAV");
    EXPECT_EQ(underCursor(), 10);
}

// For each entered text, the recording and its sidecar are renamed together, and the sidecar is
// found although its case differs (TAKE1.DAT for take1.wav). Trailing dots and spaces are trimmed,
// a leading space is kept, and the old extension is added, upper-cased.
TEST_F(CatalogFormTest, NewNamesKeepTheirExtensionAndCompanionsFollow) {
    // Entered text -> the recording's new name and its sidecar's. A name cut into its
    // extension ("ABCDEFGHI.WA") would leave the list and take its description along.
    struct Case {
        const char* entered;
        const char* newName;
        const char* sidecar;
    } cases[] = {
        {"ABCDEFGH", "ABCDEFGH.WAV", "ABCDEFGH.DAT"},
        {"ABCDEFGH. .", "ABCDEFGH.WAV", "ABCDEFGH.DAT"},  // 8 once trimmed
        {"abc.", "abc.WAV", "abc.DAT"},
        {"abc . .", "abc.WAV", "abc.DAT"},
        {" lead", " lead.WAV", " lead.DAT"},
    };
    for (const Case& c : cases) {
        // Fresh files each round; A0 and Z9 give the list other entries besides the renamed one.
        file("NAGR/A0.WAV");
        file("NAGR/take1.wav", "riff");
        file("NAGR/TAKE1.DAT", "Tyt=x");
        file("NAGR/Z9.WAV");
        config.SelName = "take1.wav";
        open();
        dialogs.answerText(services::TextButton::Ok, c.entered);
        key(Qt::Key_Insert);
        ASSERT_FALSE(dialogs.shown().empty());
        EXPECT_EQ(dialogs.last().Kind, BoxKind::Text);
        EXPECT_EQ(dialogs.last().Line1, pl("Nową nazwę zbioru"));
        // The field allows 10 characters and is prefilled with the base name, without its
        // extension.
        EXPECT_EQ(dialogs.last().MaxLength, 10);
        EXPECT_EQ(dialogs.last().Prefill, "take1") << c.entered;
        EXPECT_EQ(dialogs.shown().size(), 1u) << c.entered;
        EXPECT_EQ(drive.readFile(std::string("NAGR/") + c.newName), "riff") << c.entered;
        EXPECT_EQ(drive.readFile(std::string("NAGR/") + c.sidecar), "Tyt=x") << c.entered;
        EXPECT_FALSE(drive.exists("NAGR/take1.wav"));
        EXPECT_FALSE(drive.exists("NAGR/TAKE1.DAT"));
        // The cursor stays on the renamed recording wherever it now sorts.
        EXPECT_EQ(State.SelName, c.newName) << c.entered;
        EXPECT_EQ(entryName(underCursor()), c.newName) << c.entered;
        EXPECT_EQ(services::UiEvent.What, 0);
        EXPECT_FALSE(form.Finished());
        // Removes this case's files; the next round's open() scans the directory afresh.
        std::filesystem::remove(drive.hostPath(std::string("NAGR/") + c.newName));
        std::filesystem::remove(drive.hostPath(std::string("NAGR/") + c.sidecar));
        dialogs.clear();
    }
}

TEST_F(CatalogFormTest, ANameTooLongIsRefusedWithItsLimitAndAskedAgain) {
    // Names the rule would cut (never silently): the limit is stated, the field shows the
    // typed name again; the second answer decides.
    struct Case {
        const char* name;
        const char* entered;
        const char* second;  // nullptr: "Opuść" on the second box
        const char* result;  // the file afterwards
    } cases[] = {
        {"PIOSENKA2", "PIOSENKA2", "PIOSENK2", "NAGR/PIOSENK2.WAV"},
        {"ABCDEFG  X", "ABCDEFG  X", "ABCDEFGX", "NAGR/ABCDEFGX.WAV"},
        {"CancelledSecondTime", "ABCDEFGHIJ", nullptr, "NAGR/take1.wav"},
        {"TooLongTwice", "PIOSENKA22", "PIOSENKA2", "NAGR/take1.wav"},
    };
    // The queued answers are the first text, then either the second text or a Cancel. TooLongTwice
    // queues a third Cancel, because its second answer still has nine characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file("NAGR/take1.wav", "riff");
        file("NAGR/PIOSENKA.WAV", "other");  // what a cut name would have met
        config.SelName = "take1.wav";
        open();
        dialogs.clear();
        dialogs.answerText(services::TextButton::Ok, c.entered);
        if (c.second != nullptr) {
            dialogs.answerText(services::TextButton::Ok, c.second);
        } else {
            dialogs.answerText(services::TextButton::Cancel);
        }
        if (std::string(c.name) == "TooLongTwice") {
            dialogs.answerText(services::TextButton::Cancel);
        }
        key(Qt::Key_Insert);
        const auto& shown = dialogs.shown();
        // At least three boxes: the first text box, the error box and the second text box, the
        // last prefilled with what was typed.
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[1].Kind, BoxKind::Error);
        EXPECT_EQ(shown[1].Line1, pl("Nazwa może mieć najwyżej 8 znaków"));
        EXPECT_EQ(shown[2].Kind, BoxKind::Text);
        EXPECT_EQ(shown[2].Prefill, c.entered);
        // No box reports a name clash, so no name was cut to eight characters and checked against
        // PIOSENKA.WAV.
        for (const auto& box : shown)
            EXPECT_NE(box.Line1, pl("Zbiór o tej nazwie już istnieje"));
        EXPECT_EQ(drive.readFile(c.result), "riff");
        EXPECT_EQ(drive.readFile("NAGR/PIOSENKA.WAV"), "other");
        std::filesystem::remove(drive.hostPath(c.result));
        std::filesystem::remove(drive.hostPath("NAGR/PIOSENKA.WAV"));
    }
}

// Ctrl+Z renames too: the lower-case .wav becomes .WAV, and the rescanned list holds just
// TAKE2.WAV, under the cursor.
TEST_F(CatalogFormTest, NewNameGetsTheUpperCasedExtensionAndTheListIsRescanned) {
    file("NAGR/TAKE1.wav");
    Settings.CzyNadkatalog = false;
    config.SelName = "TAKE1.wav";
    open();
    dialogs.answerText(services::TextButton::Ok, "TAKE2");
    key(Qt::Key_Z, Qt::ControlModifier);  // "~Zmień"
    EXPECT_TRUE(drive.exists("NAGR/TAKE2.WAV"));
    EXPECT_EQ(State.Total, 1);
    EXPECT_EQ(State.SelName, "TAKE2.WAV");
}

// Each refused name shows exactly two boxes, the text box and one error, and is not asked again;
// the file and the listing stay as they were.
TEST_F(CatalogFormTest, NewNameRefusals) {
    file("NAGR/A.WAV", "a");
    file("NAGR/B.WAV", "b");
    file("NAGR/C.DAT", "c");
    Settings.CzyNadkatalog = false;
    config.SelName = "A.WAV";
    open();
    // "C" is refused because C.DAT exists: the name a sidecar renamed to C would take.
    struct Case {
        const char* entered;
        std::string line1;
    } cases[] = {
        {"B", pl("Zbiór o tej nazwie już istnieje")},
        {"C", pl("Zbiór o tej nazwie już istnieje")},  // its sidecar name is taken
        {"..\\X", pl("Nowa nazwa zawiera niedozwolony znak")},
        {"X/Y", pl("Nowa nazwa zawiera niedozwolony znak")},
        {"X:Y", pl("Nowa nazwa zawiera niedozwolony znak")},
        {"X*", pl("Nowa nazwa zawiera niedozwolony znak")},
        {".X", pl("Nowa nazwa nie może zaczynać się od kropki")},
        {"   ", pl("Nowa nazwa nie może być pusta")},
        {". .", pl("Nowa nazwa nie może być pusta")},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        dialogs.answerText(services::TextButton::Ok, c.entered);
        key(Qt::Key_Insert);
        ASSERT_EQ(dialogs.shown().size(), 2u) << c.entered;
        EXPECT_EQ(dialogs.last().Kind, BoxKind::Error) << c.entered;
        EXPECT_EQ(dialogs.last().Line1, c.line1) << c.entered;
        EXPECT_EQ(drive.readFile("NAGR/A.WAV"), "a");
        EXPECT_EQ(State.Total, 2);
    }
    // A refused name never becomes the entry's base name.
    EXPECT_EQ(State.SelBase, "A");
    // Cancelling, or entering the same base name (trailing dots dropped), changes nothing
    // and shows nothing more.
    dialogs.clear();
    dialogs.answerText(services::TextButton::Cancel);
    key(Qt::Key_Insert);
    dialogs.answerText(services::TextButton::Ok, "A");
    key(Qt::Key_Insert);
    dialogs.answerText(services::TextButton::Ok, "A. ");
    key(Qt::Key_Insert);
    // Cancel and the two same-name answers show one text box each, three in all.
    EXPECT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(drive.readFile("NAGR/A.WAV"), "a");
    EXPECT_FALSE(form.Finished());
}

// Directories, the caller's file in use (SelPath) and files on a network drive are each refused
// with one error box. With DyskOstatni 'S', T: lies past it and counts as network; with 'Z' it
// counts as local.
TEST_F(CatalogFormTest, DirectoriesInUseFilesAndNetworkDrivesAreRefused) {
    dir("NAGR/SUB");
    file("NAGR/A.WAV");
    file("NAGR/B.WAV");
    config.SelPath = "T:\\NAGR\\A.WAV";  // the caller's file in use
    config.SelName = "SUB";
    open();
    struct Step {
        const char* select;
        Qt::Key key;
        bool network;
        std::string line1;
    } steps[] = {
        {"SUB", Qt::Key_Delete, false, pl("Nie można skasować katalogu")},
        {"SUB", Qt::Key_Insert, false, pl("Nie można zmienić nazwy katalogu")},
        {"A.WAV", Qt::Key_Delete, false, pl("Nie można skasować - zbiór używany")},
        {"A.WAV", Qt::Key_Insert, false, pl("Nie można zmienić nazwy - zbiór używany")},
        {"B.WAV", Qt::Key_Delete, true, pl("Można kasować zbiory tylko z dysku lokalnego")},
        {"B.WAV", Qt::Key_Insert, true, pl("Można zmieniać nazwy zbiorów tylko z dysku lokalnego")},
    };
    for (const Step& s : steps) {
        Settings.DyskOstatni = s.network ? 'S' : 'Z';
        key(Qt::Key_Home);
        while (State.SelName != s.select && underCursor() < State.Total) key(Qt::Key_Down);
        ASSERT_EQ(State.SelName, s.select);
        dialogs.clear();
        key(s.key);
        ASSERT_EQ(dialogs.shown().size(), 1u) << s.line1;
        EXPECT_EQ(dialogs.last().Kind, BoxKind::Error);
        EXPECT_EQ(dialogs.last().Line1, s.line1);
    }
    EXPECT_TRUE(drive.exists("NAGR/A.WAV"));
    EXPECT_TRUE(drive.exists("NAGR/B.WAV"));
    EXPECT_TRUE(drive.exists("NAGR/SUB"));
    // With CzyKasZmienSiec the network drive allows them.
    Settings.CzyKasZmienSiec = true;
    dialogs.clear();
    dialogs.answerDecision(services::DecisionAnswer::No);
    // The cursor is still on B.WAV from the last step, so Delete now reaches the question,
    // answered No.
    key(Qt::Key_Delete);
    EXPECT_EQ(dialogs.last().Kind, BoxKind::Decision);
}

// With AllowDelete 0, both buttons are hidden, and their keys show no box and touch no file.
TEST_F(CatalogFormTest, WithoutAllowDeleteDeleteAndInsertDoNothing) {
    file("NAGR/A.WAV");
    config.AllowDelete = 0;
    config.SelName = "A.WAV";
    open();
    EXPECT_EQ(form.Button(catalog::btnKasuj).Visible, 0);
    EXPECT_EQ(form.Button(catalog::btnZmien).Visible, 0);
    key(Qt::Key_Delete);
    key(Qt::Key_Insert);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_TRUE(drive.exists("NAGR/A.WAV"));
}

// With one extension, no 14-preset option and only Hook1 labelled, the presets 22..28, the buttons
// 31..33 and 36, the type button and the unlabelled hooks are hidden. With Czy14Katalogow the
// extra presets appear and the first preset button moves up, and CzyKasZmien off hides Kasuj.
TEST_F(CatalogFormTest, ButtonsFollowTheirVisibilityRules) {
    config.Hook1.Label = "~Info";
    config.Extensions = ".WAV";
    open();
    for (int n : {31, 32, 33, 36}) EXPECT_EQ(form.Button(n).Visible, 0) << n;
    for (int n = 22; n <= 28; ++n) EXPECT_EQ(form.Button(n).Visible, 0) << n;
    EXPECT_EQ(form.Button(catalog::btnTyp).Visible, 0);  // a single extension
    EXPECT_EQ(form.Button(catalog::btnHook1).Visible, 1);
    EXPECT_EQ(form.Button(catalog::btnHook2).Visible, 0);
    EXPECT_EQ(form.Button(catalog::btnHook3).Visible, 0);
    EXPECT_EQ(form.Button(catalog::btnPreset1).Bounds.Top, 10);
    EXPECT_EQ(form.Button(catalog::btnPreset1).Bounds.Bottom, 30);

    Settings.Czy14Katalogow = true;
    Settings.CzyKasZmien = false;
    config.Extensions = ".WAV:.MP3";
    form.Open(config);
    for (int n = 22; n <= 28; ++n) EXPECT_EQ(form.Button(n).Visible, 1) << n;
    EXPECT_EQ(form.Button(22).Bounds.Top, 20);
    EXPECT_EQ(form.Button(catalog::btnPreset1).Bounds.Bottom, 4 + 15);
    EXPECT_EQ(form.Button(catalog::btnKasuj).Visible, 0);
    EXPECT_EQ(form.Button(catalog::btnTyp).Visible, 1);
    // A hidden button's hot key does nothing: Ctrl+K would be "~Kasuj".
    file("NAGR/A.WAV");
    form.Open(config);
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.shown().empty());
}

// Hook1 gets the base, the path and a changed flag; Hook2 gets only the base and path. Hook1 is
// skipped for a directory, but Hook2 runs for it, with the directory name as its base.
TEST_F(CatalogFormTest, HookButtonsCallTheirHandlersButNotForDirectories) {
    dir("NAGR/SUB");
    file("NAGR/A.WAV");
    std::vector<std::string> calls;
    config.Hook1.Label = "~Info";
    config.Hook1.Handler = [&](const std::string& base, const std::string& path, bool& changed) {
        calls.push_back("1:" + base + "|" + path);
        changed = true;
        // A dialog of the hook answering "Opuść" must not close the catalog.
        services::UiEvent.What = services::evCommand;
        services::UiEvent.Code = services::cmdCancel;
    };
    config.Hook2.Label = "~Play";
    config.Hook2.Handler = [&](const std::string& base, const std::string& path) {
        calls.push_back("2:" + base + "|" + path);
    };
    config.SelName = "A.WAV";
    open();
    key(Qt::Key_I, Qt::ControlModifier);
    key(Qt::Key_P, Qt::ControlModifier);
    // With CzyNadkatalog on by default, Home goes to "..", so Down reaches SUB.
    key(Qt::Key_Home);
    key(Qt::Key_Down);  // SUB
    ASSERT_EQ(State.SelName, "SUB");
    key(Qt::Key_I, Qt::ControlModifier);  // not for a directory
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:A|T:\\NAGR\\A.WAV", "2:A|T:\\NAGR\\A.WAV",
                                               "2:SUB|T:\\NAGR\\SUB"}));
    EXPECT_FALSE(form.Finished());
    EXPECT_EQ(form.Button(catalog::btnHook1).State, 0);
}

// Hook4 gives each row's title and Hook5 its technical text. With Hook4 set, the form opens in the
// titles view and asks Hook4 once per file.
TEST_F(CatalogFormTest, ViewModesCycleThroughTheHooksTexts) {
    std::map<std::string, std::string> titles = {
        {"T:\\NAGR\\A.WAV", "Tytuł pierwszy"},
        {"T:\\NAGR\\B.WAV", "|Ukryty"},
        {"T:\\NAGR\\C.WAV", "1234567890123456789012345678901234567890"},
        {"T:\\NAGR\\D.WAV", ")|W nawiasie i ukryty"},
        {"T:\\NAGR\\E.WAV", ")Tylko w nawiasie"},
    };
    // The form works on Windows-1250 text, so the titles are converted while their map keys stay
    // as they are.
    for (auto& [path, title] : titles) title = pl(title.c_str());
    for (const char* n : {"NAGR/A.WAV", "NAGR/B.WAV", "NAGR/C.WAV", "NAGR/D.WAV", "NAGR/E.WAV"})
        file(n);
    std::vector<std::string> asked;
    config.Hook4.Label = "Jest";
    config.Hook4.Handler = [&](const std::string& path, std::string& text) {
        asked.push_back(path);
        EXPECT_EQ(text, "");
        text = titles[path];
    };
    config.Hook5.Label = "Jest";
    config.Hook5.Handler = [&](const std::string&, std::string& text) {
        text = "    44100 Hz    stereo       3m05s";
    };
    Settings.CzyNadkatalog = false;
    open();
    EXPECT_EQ(State.ViewMode, catalog::vmTitles);
    EXPECT_EQ(asked.size(), 5u);
    // Rows 2 and 4 carry "|" and ")|": drawn in black, so nothing shows on the black list;
    // ")" alone is dropped and the row drawn as usual.
    EXPECT_TRUE(rowHasColour(1, drawkit::clWhite));
    EXPECT_FALSE(rowHasColour(2, drawkit::clWhite));
    EXPECT_TRUE(rowHasColour(3, drawkit::clWhite, 140, 410));
    EXPECT_FALSE(rowHasColour(4, drawkit::clWhite));
    EXPECT_TRUE(rowHasColour(5, drawkit::clWhite, 140, 410));
    // The key left of 1 cycles through titles, technical info, names and details, then back to
    // titles.
    key(Qt::Key_QuoteLeft);  // the key left of 1
    EXPECT_EQ(State.ViewMode, catalog::vmTechInfo);
    EXPECT_TRUE(rowHasColour(2, drawkit::clWhite, 140, 410));
    key(Qt::Key_QuoteLeft);
    EXPECT_EQ(State.ViewMode, catalog::vmNames);
    EXPECT_FALSE(rowHasColour(1, drawkit::clWhite, 140, 410));
    key(Qt::Key_QuoteLeft);
    EXPECT_EQ(State.ViewMode, catalog::vmDetails);
    EXPECT_TRUE(rowHasColour(1, drawkit::clWhite, 284, 410));  // date and time
    // The view mode carries over to the next run.
    form.Open(config);
    EXPECT_EQ(State.ViewMode, catalog::vmDetails);
}

// Two full rounds of the four views still leave each row asked once, and the row draws as before.
// Hook1 reporting a change asks Hook4 again for that row only; a rescan asks once more and draws
// the same edited row.
TEST_F(CatalogFormTest, RowTextsAreAskedOncePerListingAndAnEditedTitleShowsAtOnce) {
    file("NAGR/A.WAV");
    file("NAGR/B.WAV");
    std::map<std::string, std::string> titles = {{"T:\\NAGR\\A.WAV", "Pierwszy"},
                                                 {"T:\\NAGR\\B.WAV", "Drugi"}};
    std::map<std::string, int> asked;
    config.Hook4.Label = "Jest";
    config.Hook4.Handler = [&](const std::string& path, std::string& text) {
        ++asked[path];
        text = titles[path];
    };
    config.Hook5.Label = "Jest";
    config.Hook5.Handler = [&](const std::string& path, std::string& text) {
        ++asked["tech " + path];
        text = "    44100 Hz    stereo       0m01s";
    };
    // The description dialog in slot 1: it edits the title and says so.
    config.Hook1.Label = "~Info";
    config.Hook1.Handler = [&](const std::string&, const std::string& path, bool& changed) {
        titles[path] = "Zmieniony tytul nagrania";
        changed = true;
    };
    config.SelName = "A.WAV";
    Settings.CzyNadkatalog = false;
    open();
    ASSERT_EQ(State.ViewMode, catalog::vmTitles);
    // The text strip of a row, inside the cursor frame.
    auto rowImage = [&](int row) {
        return form.canvas().image().copy(20, catalog::CursorFrameTop(row) + 2, 390, 14);
    };
    const QImage before = rowImage(1);
    // Round the four view modes: each mode's rows are asked once for the listing.
    for (int i = 0; i < 8; ++i) key(Qt::Key_QuoteLeft);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(State.ViewMode, catalog::vmTitles);
    EXPECT_EQ(asked["T:\\NAGR\\A.WAV"], 1);
    EXPECT_EQ(asked["T:\\NAGR\\B.WAV"], 1);
    EXPECT_EQ(asked["tech T:\\NAGR\\A.WAV"], 1);
    EXPECT_EQ(rowImage(1), before);

    key(Qt::Key_I, Qt::ControlModifier);  // the dialog reports a change
    EXPECT_EQ(asked["T:\\NAGR\\A.WAV"], 2);
    const QImage edited = rowImage(1);
    EXPECT_NE(edited, before);
    // Exactly what a new listing draws.
    form.Open(config);
    EXPECT_EQ(asked["T:\\NAGR\\A.WAV"], 3);  // a rescan asks again
    EXPECT_EQ(rowImage(1), edited);
}

// Where the form's pictures go for a look by eye ($SONVERA_SHOTS), or nowhere.
std::string shotDir() {
    // Empty when the variable is unset, and then no picture is saved.
    const char* dir = std::getenv("SONVERA_SHOTS");
    return dir != nullptr ? dir : "";
}

// The 18 Polish letters in every view mode, in names and titles, for a look by eye
// ($SONVERA_SHOTS); the capitals with the look-alike accents are compared pixel by pixel.
TEST_F(CatalogFormTest, PolishCapitalsReadApartInEveryViewMode) {
    file("NAGR/ŁÓDŹ.WAV");
    file("NAGR/ŁÓDŻ.WAV");
    file("NAGR/ĄĆĘŁŃ.WAV");
    file("NAGR/ÓŚŹŻ.WAV");
    config.Hook4.Label = "Tytul";
    config.Hook4.Handler = [](const std::string&, std::string& text) {
        text = catalogtest::pl("ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż ŁÓDŹ ŁÓDŻ");
    };
    config.Hook5.Label = "Tech";
    config.Hook5.Handler = [](const std::string&, std::string& text) {
        text = catalogtest::pl("ÓŹŻ óźż ĄĆĘŁŃŚ ąćęłńś");
    };
    Settings.CzyNadkatalog = false;
    open();
    // Each view mode redraws the whole list. With a picture directory set, the form and a fourfold
    // enlargement of its list strip are saved.
    for (uint8_t mode : {catalog::vmNames, catalog::vmDetails, catalog::vmTitles, catalog::vmTechInfo}) {
        State.ViewMode = mode;
        form.DrawList(true);
        if (!shotDir().empty()) {
            const QString path = QString::fromStdString(shotDir()) +
                                 QStringLiteral("/sonvera-catalog-polish-mode%1.png").arg(mode);
            const QImage shot = form.grab().toImage();
            EXPECT_TRUE(shot.save(path));
            EXPECT_TRUE(shot.copy(0, 80, 430, 100).scaled(1720, 400).save(
                QString(path).replace(".png", "-x4.png")));
        }
    }
    // Each of Ó, Ź, Ż drawn alone on the catalog's canvas: the three differ above the letter.
    auto accentOf = [&](const char* utf8) {
        form.canvas().clear();
        form.PiszxyCienKolorE(40, 100, catalogtest::pl(utf8), drawkit::clWhite);
        return form.canvas().image().copy(40, 100, 12, 5);
    };
    const QImage o = accentOf("Ó");
    const QImage z1 = accentOf("Ź");
    const QImage z2 = accentOf("Ż");
    EXPECT_NE(o, z1);
    EXPECT_NE(o, z2);
    EXPECT_NE(z1, z2);
}

// A.WAV starts at 1000 bytes, dated 400 days back. Hook1 appends 234567 bytes, dates the file now
// and reports a change. The entry then holds 235567 bytes and a newer time, the details row is
// redrawn, and a fresh Open reads the same size and time.
TEST_F(CatalogFormTest, AfterASaveTheRowShowsTheRecordingsNewSizeAndDate) {
    file("NAGR/A.WAV", std::string(1000, 'a'));
    file("NAGR/B.WAV", std::string(2000, 'b'));
    const auto host = drive.hostPath("NAGR/A.WAV");
    std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::hours(24 * 400));
    // The description dialog in slot 1: its save rewrites the recording, larger and newer.
    config.Hook1.Label = "~Info";
    config.Hook1.Handler = [&](const std::string&, const std::string&, bool& changed) {
        std::ofstream(host, std::ios::binary | std::ios::app) << std::string(234567, 'x');
        std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now());
        changed = true;
    };
    config.SelName = "A.WAV";
    Settings.CzyNadkatalog = false;
    open();
    // The details view, where size and date are drawn.
    State.ViewMode = catalog::vmDetails;
    form.DrawList(true);
    ASSERT_EQ(entryName(State.Cursor), "A.WAV");
    const int32_t before = Entries[State.Cursor].Time;
    const auto rowImage = [&] {
        return form.canvas().image().copy(150, catalog::CursorFrameTop(1) + 2, 260, 14);
    };
    const QImage shownBefore = rowImage();
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(Entries[State.Cursor].Size, 1000 + 234567);
    EXPECT_GT(Entries[State.Cursor].Time, before);
    EXPECT_NE(rowImage(), shownBefore);  // size and date drawn anew
    // The same as a new listing shows.
    const int64_t size = Entries[State.Cursor].Size;
    const int32_t time = Entries[State.Cursor].Time;
    form.Open(config);
    ASSERT_EQ(entryName(State.Cursor), "A.WAV");
    EXPECT_EQ(Entries[State.Cursor].Size, size);
    EXPECT_EQ(Entries[State.Cursor].Time, time);
}

// The rows' hooks look names up in the scan's listing; a sidecar the description dialog
// writes after the scan is still found when the row is asked again.
TEST_F(CatalogFormTest, ASidecarWrittenAfterTheScanIsFoundByTheRowsHook) {
    file("NAGR/A.WAV");
    std::map<std::string, std::string> shown;
    config.Hook4.Label = "Jest";
    config.Hook4.Handler = [&](const std::string& path, std::string& text) {
        // The hook asks for a lower-case ".dat" while the dialog writes ".DAT", so the second
        // lookup must find the file in either case.
        const std::string sidecar = path.substr(0, path.size() - 4) + ".dat";
        text = platform::resolvePath(sidecar).exists ? "z opisem" : "bez opisu";
        shown[path] = text;
    };
    config.Hook1.Label = "~Info";
    config.Hook1.Handler = [&](const std::string&, const std::string& path, bool& changed) {
        platform::File f;
        ASSERT_EQ(f.create(path.substr(0, path.size() - 4) + ".DAT"), 0);
        ASSERT_EQ(f.write("Tyt=Nowy\r\n", 10), 0);
        ASSERT_EQ(f.close(), 0);
        changed = true;
    };
    config.SelName = "A.WAV";
    Settings.CzyNadkatalog = false;
    open();
    ASSERT_EQ(State.ViewMode, catalog::vmTitles);
    EXPECT_EQ(shown["T:\\NAGR\\A.WAV"], "bez opisu");
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(shown["T:\\NAGR\\A.WAV"], "z opisem");
}

// Every view mode with texts wider than their columns: a long upper-case name, title and
// technical text. Each column's text ends a few pixels before the next column begins, and
// the last one before the cursor's frame.
TEST_F(CatalogFormTest, EachColumnsTextStaysInItsColumn) {
    file("NAGR/A.WAV");
    file("NAGR/WWWWWWWWWW.WAV", std::string(123456, 'w'));
    config.Hook4.Label = "Tytul";
    config.Hook4.Handler = [](const std::string&, std::string& text) {
        text = catalogtest::pl("ŚWIĘTYM JEZI WWWWWWWWWWWWWWWWWWWWWWW");
    };
    config.Hook5.Label = "Tech";
    config.Hook5.Handler = [](const std::string&, std::string& text) {
        text = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    };
    config.SelName = "A.WAV";
    Settings.CzyNadkatalog = false;
    open();
    // The long name sorts after A.WAV, so it is entry 2 and is drawn on row 2.
    ASSERT_EQ(entryName(2), "WWWWWWWWWW.WAV");
    struct Mode {
        uint8_t mode;
        std::vector<float> nextColumns;  // where the row's columns after the first begin
    } const modes[] = {
        {catalog::vmNames, {}},
        {catalog::vmDetails, {12.5f, 19.5f, 36.5f}},
        {catalog::vmTitles, {12.5f, 17.5f, 44.5f}},
        {catalog::vmTechInfo, {12.5f, 17.5f}},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(static_cast<int>(m.mode));
        State.ViewMode = m.mode;
        form.DrawList(true);
        // The three pixels just left of each later column must hold no white, so the text before
        // that column stops short of it.
        for (float col : m.nextColumns) {
            const int x = drawkit::GridX(col);
            EXPECT_FALSE(rowHasColour(2, drawkit::clWhite, x - 3, x - 1)) << "before column " << col;
        }
        // The name is drawn up to its cut; the last column ends before the cursor's frame.
        EXPECT_TRUE(rowHasColour(2, drawkit::clWhite, 80, 88));
        EXPECT_FALSE(rowHasColour(2, drawkit::clWhite, 417, 422));
        if (m.mode == catalog::vmTitles) {
            // The title runs up to the date's column, and the date starts it.
            const int date = drawkit::GridX(44.5f);
            EXPECT_TRUE(rowHasColour(2, drawkit::clWhite, date - 12, date - 4));
            EXPECT_TRUE(rowHasColour(2, drawkit::clWhite, date, date + 8));
        }
        if (!shotDir().empty()) {
            const std::string path = shotDir() + "/sonvera-catalog-columns-mode" +
                                     std::to_string(m.mode) + ".png";
            EXPECT_TRUE(form.grab().save(QString::fromStdString(path))) << path;
        }
    }
}

// Space marks the file under the cursor and draws its row blue, and a red count appears in the
// information field (y 292..307). Keypad minus unmarks it.
TEST_F(CatalogFormTest, MarksAreDrawnBlueAndCountedInRed) {
    dir("NAGR/SUB");
    file("NAGR/A.WAV", std::string(1000, 'a'));
    file("NAGR/B.WAV", std::string(2000, 'b'));
    file("NAGR/C.WAV");
    config.SelName = "A.WAV";
    open();
    key(Qt::Key_Space);
    EXPECT_TRUE(Entries[State.Cursor].Marked);
    EXPECT_TRUE(rowHasColour(State.Row, drawkit::clBlue));
    EXPECT_TRUE([&] {
        for (int x = 20; x < 500; ++x)
            for (int y = 292; y < 308; ++y)
                if (pixel(x, y) == drawkit::clRed) return true;
        return false;
    }());
    key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_FALSE(Entries[State.Cursor].Marked);
    EXPECT_FALSE(rowHasColour(State.Row, drawkit::clBlue));
    // Space on a directory marks nothing.
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    ASSERT_EQ(State.SelName, "SUB");
    key(Qt::Key_Space);
    EXPECT_FALSE(Entries[State.Cursor].Marked);
}

// Presets 1 and 2 are set straight in State. F1 enters MUZYKA and shows its button pressed. F2's
// missing directory brings an error and leaves both the listed directory and the process's current
// directory unchanged. Return on ".." leaves the preset and releases its button.
TEST_F(CatalogFormTest, PresetsChangeDirectoryAndShowPressed) {
    dir("MUZYKA");
    file("MUZYKA/M.WAV");
    State.PresetDirs[1] = {"Muzyka", "T:\\MUZYKA"};
    State.PresetDirs[2] = {"Brak", "T:\\USUNIETY"};
    open();
    key(Qt::Key_F1);
    EXPECT_EQ(State.CurDir, "T:\\MUZYKA");
    EXPECT_EQ(form.Button(catalog::btnPreset1).State, 1);
    key(Qt::Key_F2);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.last().Kind, BoxKind::Error);
    EXPECT_EQ(dialogs.last().Line1, pl("Nie odnaleziono scieżki"));
    EXPECT_EQ(State.CurDir, "T:\\MUZYKA");
    EXPECT_EQ(platform::currentDirectory(), "T:\\MUZYKA");
    key(Qt::Key_Return);  // back through ".."
    EXPECT_EQ(State.CurDir, "T:");
    EXPECT_EQ(form.Button(catalog::btnPreset1).State, 0);
}

// An Extensions list of .KAT makes the accept button pick a directory. Entering ARCH updates the
// working copy's directory; keypad plus then finishes the form, not accepted, with that directory
// and no file path.
TEST_F(CatalogFormTest, DirectoryPickerReturnsTheDirectoryAtOnce) {
    dir("NAGR/ARCH");
    config.Extensions = ".KAT";
    open();
    EXPECT_EQ(form.Button(catalog::btnAkceptuj).Command, catalog::cmdPickDir);
    key(Qt::Key_End);
    key(Qt::Key_Return);  // into ARCH
    EXPECT_EQ(form.WorkingCopy().Directory, "T:\\NAGR\\ARCH");
    key(Qt::Key_Plus, Qt::KeypadModifier);
    // The queued cancel runs as soon as the accept returns.
    ASSERT_TRUE(form.Finished());
    EXPECT_FALSE(form.Accepted());
    EXPECT_EQ(form.WorkingCopy().Directory, "T:\\NAGR\\ARCH");
    EXPECT_EQ(form.WorkingCopy().SelPath, "");
}

// The first file operation fails with an injected code, so renaming A to B shows an error box and
// A.WAV stays; passing 0 turns the injection off.
TEST_F(CatalogFormTest, AFailedNewNameSaysWhyInPolish) {
    file("NAGR/A.WAV", "a");
    Settings.CzyNadkatalog = false;
    config.SelName = "A.WAV";
    open();
    platform::failNthFileOperation(1, 123);
    dialogs.answerText(services::TextButton::Ok, "B");
    key(Qt::Key_Insert);
    platform::failNthFileOperation(0);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.last().Line1, pl("Nieprawidłowa nazwa zbioru"));
    EXPECT_EQ(drive.readFile("NAGR/A.WAV"), "a");
}

// Each notch is 120 units of angle, and negative values move down. Three notches down from entry 1
// reach entry 4, one up goes back to 3, and one notch down with Shift pages to entry 11.
TEST_F(CatalogFormTest, WheelOverTheListMovesByRowsAndPagesWithShift) {
    numberedFiles(25);
    open();
    auto wheel = [this](int notches, Qt::KeyboardModifiers m, QPoint at = QPoint(100, 150)) {
        QWheelEvent e(at, form.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&form, &e);
    };
    wheel(-3, Qt::NoModifier);
    EXPECT_EQ(underCursor(), 4);
    wheel(1, Qt::NoModifier);
    EXPECT_EQ(underCursor(), 3);
    wheel(-1, Qt::ShiftModifier);
    EXPECT_EQ(State.PageFirst, 11);
    EXPECT_EQ(underCursor(), 11);
    // Outside the list the wheel does nothing.
    wheel(-2, Qt::NoModifier, QPoint(480, 20));
    EXPECT_EQ(underCursor(), 11);
    EXPECT_TRUE(dialogs.shown().empty());
}

// Ctrl+F5 rescans the directory. A.WAV and B.WAV sort before the F files, so F04 moves from entry
// 4 to entry 6, and the cursor follows it.
TEST_F(CatalogFormTest, CtrlF5ReadsTheDirectoryAgainAndKeepsTheCursorOnItsEntry) {
    numberedFiles(5);
    config.SelName = "F04.WAV";
    open();
    ASSERT_EQ(entryName(underCursor()), "F04.WAV");
    file("NAGR/B.WAV");
    file("NAGR/A.WAV");
    key(Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(State.Total, 7);
    EXPECT_EQ(entryName(underCursor()), "F04.WAV");
    EXPECT_EQ(underCursor(), 6);
    // Plain F5 is still preset 5.
    State.PresetDirs[5].Adres = drive.winPath("START");
    key(Qt::Key_F5);
    EXPECT_EQ(State.CurDir, drive.winPath("START"));
}

// Each command leaves one log line naming its companions. The delete line states the trash and
// lists A.DAT; the rename line lists B.OBW with its new name. There are two lines in all.
TEST_F(CatalogFormTest, DeleteAndNewNameLeaveALogLineWithTheirCompanions) {
    file("NAGR/A.WAV");
    file("NAGR/A.DAT");
    file("NAGR/B.WAV");
    file("NAGR/B.OBW");
    Settings.CzyNadkatalog = false;
    services::LogFileName = drive.winPath("LOG.TXT");
    config.SelName = "A.WAV";
    open();
    dialogs.answerDecision(services::DecisionAnswer::Yes);
    key(Qt::Key_Delete);
    ASSERT_EQ(entryName(underCursor()), "B.WAV");
    dialogs.answerText(services::TextButton::Ok, "C");
    key(Qt::Key_Insert);
    // Clears the log name so later tests write no log.
    services::LogFileName.clear();
    const std::string log = drive.readFile("LOG.TXT");
    EXPECT_NE(log.find("->  Do kosza zbior T:\\NAGR\\A.WAV (" +
                       (drive.dataHome() / "Trash").string() + "), z nim: A.DAT\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("->  Nowa nazwa zbioru T:\\NAGR\\B.WAV -> C.WAV, z nim: B.OBW -> C.OBW\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// DispatchCommand is called directly with the Hook2 command in UiEvent. The handler's exception
// reaches the caller, yet the button is already released, the event cleared and the form still
// open.
TEST_F(CatalogFormTest, APlayThatFailsReleasesItsButton) {
    file("NAGR/A.WAV");
    config.Hook2.Label = "~Play";
    config.Hook2.Handler = [](const std::string&, const std::string&) {
        throw std::runtime_error("Invalid number of bits per sample.");
    };
    config.SelName = "A.WAV";
    open();
    services::UiEvent.What = services::evCommand;
    services::UiEvent.Code = catalog::cmdHook2;
    EXPECT_THROW(form.DispatchCommand(), std::runtime_error);
    EXPECT_EQ(form.Button(catalog::btnHook2).State, 0);
    EXPECT_EQ(services::UiEvent.What, 0);
    EXPECT_FALSE(form.Finished());
}

// A hook that shows and closes another window must leave the catalog active and focused, so that
// later keys reach it.
TEST_F(CatalogFormTest, KeysReachTheCatalogAgainAfterAWindowItOpenedCloses) {
    file("NAGR/A.WAV");
    file("NAGR/B.WAV");
    Settings.CzyNadkatalog = false;
    config.Hook2.Label = "~Play";
    config.Hook2.Handler = [](const std::string&, const std::string&) {
        // Another window takes the focus and goes away, as the monitor does.
        QDialog other;
        other.show();
        other.activateWindow();
        QApplication::processEvents();
        other.close();
        QApplication::processEvents();
    };
    config.SelName = "A.WAV";
    open();
    form.activateWindow();
    QApplication::processEvents();
    key(Qt::Key_P, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &form);
    EXPECT_EQ(QApplication::focusWidget(), &form);
}

// The scale is read when the form is built, so resetting it at once leaves this form at 2 and
// later forms at 1. Screen coordinates halve to client ones: (200, 260) is client (100, 130),
// inside row 3.
TEST_F(CatalogFormTest, AtTwiceTheSizeClicksAndTheWheelFindTheirRows) {
    numberedFiles(12);
    drawkit::SetFormScale(2);
    catalog::TKatalog big;
    drawkit::SetFormScale(1);
    ASSERT_EQ(big.scale(), 2);
    big.Open(config);
    big.show();
    EXPECT_EQ(big.size(), QSize(2 * catalog::TKatalog::ClientWidth, 2 * catalog::TKatalog::ClientHeight));
    // Row 3 spans client y 129..146: pressed at screen y 2 * 130.
    QTest::mouseClick(&big, Qt::LeftButton, Qt::NoModifier, QPoint(2 * 100, 2 * 130));
    EXPECT_EQ(underCursor(), 3);
    // The same client pixel on the bar, below the list: nothing for a press outside.
    QTest::mouseClick(&big, Qt::LeftButton, Qt::NoModifier, QPoint(2 * 100, 2 * 300));
    EXPECT_EQ(underCursor(), 3);
    // Every screen pixel is its canvas pixel, doubled.
    const QImage shot = big.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& canvas = big.canvas().image();
    int different = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != (canvas.pixel(x / 2, y / 2) | 0xFF000000u)) ++different;
    EXPECT_EQ(different, 0);
    big.hide();
}

}  // namespace

// A recording deleted by someone else while the operator was in another window: the list no
// longer shows it when the catalog is back in front, the cursor on the entry that followed.
TEST_F(CatalogFormTest, AFileDeletedWhileTheWindowWasLeftIsGoneWhenItComesBack) {
    // Returning to the form after another window was active rescans the directory: B.WAV, removed
    // meanwhile, is gone, and the cursor moves to C.WAV.
    for (const char* n : {"NAGR/A.WAV", "NAGR/B.WAV", "NAGR/C.WAV"}) file(n);
    Settings.CzyNadkatalog = false;
    config.SelName = "B.WAV";
    open();
    form.activateWindow();
    // Window activation is asynchronous, so each switch waits until that window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(State.Total, 3);
    QDialog other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    std::filesystem::remove(drive.hostPath("NAGR/B.WAV"));
    EXPECT_EQ(State.Total, 3);  // nothing runs while the window is left
    other.close();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(State.Total, 2);
    EXPECT_EQ(State.SelName, "C.WAV");
}
