// The information hook in slot 1: the checks before the description dialog, the dialog
// itself on real files, the catalog's title column right after an edit, and the title the
// dialog, the catalog and sonvera-tool show for sidecars of either code page.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/dkatalog.h"
#include "catalogfixture.h"
#include "descriptions/opis.h"
#include "drawkit/qtext.h"
#include "editors/dopisnagr.h"
#include "platform/codepage.h"
#include "services/texthelpers.h"
#include "shell/hooks.h"
#include "tool/tool.h"
#include "wavebuilder.h"

namespace {

using services::DecisionAnswer;
using testsupport::BoxKind;
using testwave::Audio;
using testwave::WaveBuilder;

std::string wave(uint16_t bits = 16) {
    return WaveBuilder().fmt(2, 44100, bits).data(Audio(44100 * 4)).build();
}

class InfoHook : public catalogtest::CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        services::StartDir = drive.winPath("START");
        dir("START");
        dir("NAGR");
    }

    // Runs the hook; act runs if the description dialog opens (it is then left with "Opuść"
    // unless act closed it). Returns whether the dialog was seen open.
    bool info(const std::string& base, const std::string& path, bool& changed,
              const std::function<void(editors::TDlgOpisNagr&)>& act = {}) {
        bool shown = false;
        QTimer watcher;
        watcher.setSingleShot(true);
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            editors::TDlgOpisNagr& dialog = editors::DescriptionForm();
            shown = dialog.isVisible();
            if (!shown) return;
            if (act) act(dialog);
            if (dialog.isVisible()) dialog.OpuscButtonClick();
        });
        watcher.start();
        shell::InfoHook(base, path, changed);
        return shown;
    }
};

TEST_F(InfoHook, FilesThatCannotBeDescribedShowTheReasonAndNoDialog) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* line1;
    } cases[] = {
        {"EIGHT.WAV", wave(8), "Program obsługuje tylko zbiory 16 bitowe"},
        {"FLOAT.WAV", WaveBuilder().fmt(2, 44100, 16, 16, 3).data(Audio(400)).build(),
         "Program obsługuje tylko zbiory w formacie PCM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file(std::string("NAGR/") + c.name, c.bytes);
        dialogs.clear();
        bool changed = false;
        EXPECT_FALSE(info(c.name, drive.winPath(std::string("NAGR\\") + c.name), changed));
        EXPECT_FALSE(changed);
        ASSERT_FALSE(dialogs.shown().empty());
        EXPECT_EQ(dialogs.shown()[0].Kind, BoxKind::Error);
        EXPECT_EQ(dialogs.shown()[0].Line1, platform::utf8ToWin1250(c.line1));
        EXPECT_EQ(drive.readFile(std::string("NAGR/") + c.name), c.bytes);
    }
}

TEST_F(InfoHook, ADirectoryOrAnotherFileDoesNothing) {
    dir("NAGR/SUB");
    file("NAGR/NOTES.TXT", "hello");
    for (const char* name : {"SUB", "NOTES.TXT"}) {
        SCOPED_TRACE(name);
        dialogs.clear();
        bool changed = false;
        EXPECT_FALSE(info(name, drive.winPath(std::string("NAGR\\") + name), changed));
        EXPECT_FALSE(changed);
        EXPECT_TRUE(dialogs.shown().empty());
    }
    EXPECT_FALSE(drive.exists("NAGR/SUB.DAT"));
    EXPECT_FALSE(drive.exists("NAGR/NOTES.DAT"));
}

// The catalog does not call the hook for a directory, even one named like a recording.
TEST_F(InfoHook, CtrlIOnADirectoryInTheCatalogDoesNothing) {
    dir("NAGR/SUB.WAV");
    catalog::KatStan config;
    config.Title = "Nagrania";
    config.Directory = "T:\\NAGR";
    config.Extensions = ".WAV:.MP2:.MP3";
    config.SelName = "SUB.WAV";
    config.Hook1.Label = "~Info";
    config.Hook1.Handler = shell::InfoHook;
    catalog::TKatalog form;
    form.Open(config);
    form.show();
    ASSERT_EQ(catalog::State.SelName, "SUB.WAV");
    bool dialogSeen = false;
    QTimer::singleShot(0, [&] {
        dialogSeen = editors::DescriptionForm().isVisible();
        if (dialogSeen) editors::DescriptionForm().OpuscButtonClick();
    });
    QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(dialogSeen);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(form.Finished());
    form.hide();
    EXPECT_FALSE(drive.exists("NAGR/SUB.DAT"));
}

TEST_F(InfoHook, ChangedOnlyWhenTheTitleOnDiskChanged) {
    struct Case {
        const char* name;
        const char* typedTitle;  // nullptr: leave the title alone
        bool accept;
        bool changed;
    } cases[] = {
        {"NewTitleAccepted", "Nowy tytuł", true, true},
        {"NewTitleLeft", "Nowy tytuł", false, false},
        {"OtherFieldAccepted", nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file("NAGR/A.WAV", wave());
        file("NAGR/A.DAT", "Tyt=Stary\r\n");
        dialogs.clear();
        bool changed = !c.changed;
        EXPECT_TRUE(info("A", drive.winPath("NAGR\\A.WAV"), changed, [&](auto& dialog) {
            if (c.typedTitle) dialog.UtworEdit->setText(QString::fromUtf8(c.typedTitle));
            dialog.WykonawcaEdit->setText("Ktos");
            if (c.accept) {
                dialogs.answerDecision(DecisionAnswer::Yes);
                dialog.AkceptujButton->click();
            }
        }));
        EXPECT_EQ(changed, c.changed);
    }
}

// The names of the files in dir opened since the watch began, as inotify reports them.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool ok() const { return fd_ >= 0; }
    // How many times name was opened since the last call.
    std::map<std::string, int> opened() {
        std::map<std::string, int> n;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                if (e->len > 0 && (e->mask & IN_ISDIR) == 0) ++n[e->name];
                at += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    }

private:
    int fd_;
};

// One Info press loads the description twice: for the check, and in the dialog under the
// recording's lock. The cue editor takes its length from the dialog's record, and the title
// the catalog compares comes back with the accepted record, so neither reads it again.
TEST_F(InfoHook, OnePressLoadsTheDescriptionForTheCheckAndForTheDialogOnly) {
    file("NAGR/A.WAV", wave());
    file("NAGR/A.DAT", "Tyt=Stary\r\n");
    OpenWatch watch(drive.hostPath("NAGR").string());
    ASSERT_TRUE(watch.ok());
    bool changed = true;
    EXPECT_TRUE(info("A", drive.winPath("NAGR\\A.WAV"), changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(watch.opened()["A.DAT"], 2);
}

// Ctrl+I in the running catalog, the title edited and accepted: view mode 3 shows the new
// title as soon as the dialog has closed.
TEST_F(InfoHook, TheCatalogShowsTheEditedTitleRightAfterTheDialog) {
    file("NAGR/A.WAV", wave());
    file("NAGR/A.DAT", "Tyt=Stary\r\n");
    file("NAGR/B.WAV", wave());
    std::map<std::string, std::string> shownTitles;  // path -> last title the list asked for
    catalog::KatStan config;
    config.Title = "Nagrania";
    config.Directory = "T:\\NAGR";
    config.Extensions = ".WAV:.MP2:.MP3";
    config.ViewMode = catalog::vmTitles;
    config.SelName = "A.WAV";
    config.Hook1.Label = "~Info";
    config.Hook1.Handler = shell::InfoHook;
    config.Hook4.Label = "Jest";
    config.Hook4.Handler = [&](const std::string& path, std::string& text) {
        shell::TitleHook(path, text);
        shownTitles[path] = text;
    };
    catalog::TKatalog form;
    form.Open(config);
    form.show();
    ASSERT_EQ(shownTitles["T:\\NAGR\\A.WAV"], "Stary");
    shownTitles.clear();

    bool dialogSeen = false;
    QTimer::singleShot(0, [&] {
        editors::TDlgOpisNagr& dialog = editors::DescriptionForm();
        dialogSeen = dialog.isVisible();
        dialog.UtworEdit->setText(QString::fromUtf8("Nowy tytuł"));
        dialogs.answerDecision(DecisionAnswer::Yes);
        dialog.AkceptujButton->click();
    });
    QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(editors::DescriptionForm().isVisible());
    EXPECT_EQ(shownTitles["T:\\NAGR\\A.WAV"], platform::utf8ToWin1250("Nowy tytuł"));
    EXPECT_FALSE(form.Finished());  // the dialog's answer did not end the catalog
    form.hide();
}

// The dialog, the catalog's title column and sonvera-tool show one title for sidecars typed
// in either code page.
TEST_F(InfoHook, DialogCatalogAndToolAgreeOnTheTitle) {
    struct Case {
        const char* name;
        std::string sidecarTitle;
        const char* utf8;
    } cases[] = {
        {"Mazovia", "\x98wit \x92\x86ki", "Świt łąki"},
        {"Windows1250", "\x8Cwit \xB3\xB9ki", "Świt łąki"},
        {"Windows1250Zolw", "\xAF\xF3\xB3w", "Żółw"},
        {"OnlySharedBytes", "\x8F\x9C\xA3\xA5", "ĄŁÓŃ"},
        {"SharedBesideWindows1250", "\xA3\xB9", "Łą"},
        {"Ascii", "Plain", "Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file("NAGR/A.WAV", wave());
        file("NAGR/A.DAT", "Tyt=" + c.sidecarTitle + "\r\n");
        const std::string path = drive.winPath("NAGR\\A.WAV");
        QString inDialog;
        bool changed = false;
        EXPECT_TRUE(
            info("A", path, changed, [&](auto& dialog) { inDialog = dialog.UtworEdit->text(); }));
        EXPECT_EQ(inDialog, QString::fromUtf8(c.utf8));
        std::string column;
        shell::TitleHook(path, column);
        EXPECT_EQ(drawkit::toQString(column), QString::fromUtf8(c.utf8));
        std::ostringstream out, err;
        ASSERT_EQ(tool::RunTool({"show", drive.hostPath("NAGR/A.WAV").string()}, out, err), 0)
            << err.str();
        EXPECT_NE(out.str().find(std::string("\nTitle=") + c.utf8 + "\n"), std::string::npos)
            << out.str();
    }
}

}  // namespace
