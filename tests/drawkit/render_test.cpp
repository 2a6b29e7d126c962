// Not a test of its own: renders every message box and a canvas with every primitive into
// /tmp/sonvera-drawkit-*.png for a look by eye. Run with
//   drawkit_tests --gtest_also_run_disabled_tests --gtest_filter='*Render*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "drawkit/application.h"
#include "drawkit/grid.h"
#include "drawkit/messageboxes.h"
#include "drawkit/trform.h"
#include "pixelcheck.h"

namespace {

using namespace drawkit;
using drawkittest::w;
using services::TRect;

// Same lookup as in the message box tests: the presenter belongs to the running application
// object.
QtDialogPresenter& boxes() {
    return static_cast<SonveraApplication*>(QCoreApplication::instance())->dialogs();
}

// ASSERT_TRUE inside a void helper returns only from the helper. A failed save is reported and the
// test goes on to the next picture.
void save(QWidget& widget, const char* name) {
    const QString path = QStringLiteral("/tmp/sonvera-drawkit-%1.png").arg(QLatin1String(name));
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TEST(Render, DISABLED_MessageBoxesAndPrimitivesToPng) {
    // The boxes are filled through setLines and their widgets directly, then grabbed without being
    // shown, so no modal loop runs and no key press is needed.
    TDlgBlad& blad = boxes().DlgBlad();
    blad.setLines(w("Nie można zmienić nazwy - zbiór używany"), w(" (C:\\NAGRANIA\\ŻÓŁW.WAV)"));
    save(blad, "blad");
    TDlgInfo& info = boxes().DlgInfo();
    info.setLines(w("Zaznaczono 3 zbiory: ąćęłńóśźż"), w("ĄĆĘŁŃÓŚŹŻ razem 12 MB"));
    save(info, "info");
    TDlgDecyzja& d = boxes().DlgDecyzja();
    d.setLines(w("Czy zapisać zmiany ?"), w("Zbiór: Pieśń o żołnierzu"));
    // All four decision buttons are made visible so the picture shows every one, whatever a
    // previous AskDecision mode left hidden.
    for (QPushButton* b : {d.TakAll, d.Tak, d.Nie, d.Opusc}) b->setVisible(true);
    save(d, "decyzja");
    TDlgPodaj& p = boxes().DlgPodaj();
    p.Tekst->setText(QString::fromUtf8("Nową nazwę zbioru"));
    p.Edit1->setText(QString::fromUtf8("ŻÓŁW_ŁĄKA"));
    save(p, "podaj");
    // After the masked picture, the plain entry is shown again and MaskEdit2 hidden, so the shared
    // dialog is left with the same visible entry it had before this test.
    p.Edit1->hide();
    p.MaskEdit2->show();
    p.MaskEdit2->setText(QStringLiteral("tajne"));
    save(p, "podaj-maska");
    p.MaskEdit2->hide();
    p.Edit1->show();

    InitUtilities();
    TRForm f;
    f.setClientSize(526, 347);
    f.setFormColor(clBtnFace);
    f.PiszxyCienE(18, 8, w("Zbiorów:"));
    f.PiszxyCienKolorE(100, 8, w("Zajęte: żółć"), clYellow);
    f.PiszxyKolorE(250, 8, w("Kolor ąę"), clRed);
    f.PiszxyE(350, 8, "PiszxyE");
    TRect r;
    MakeRectWH(r, 14, 30, 410, 150);
    f.ProstokatWkleslyE(r, clBlack, clWhite);
    // These numbers are the previous call's shifted by one and reduced by two, so the filled field
    // lies one pixel inside the sunken frame drawn just before.
    MakeRectWH(r, 15, 31, 408, 148);
    f.PoleKolorE(r, clBlack);
    const char* rows[] = {"NAGRANIE1  .WAV", "[..]", "Pieśń o żołnierzu", "KATALOG"};
    for (int i = 0; i < 4; ++i) {
        // These calls take float positions, unlike the E variants with integer coordinates. The
        // four rows start at 2.6 and step by 1.0, and only the fourth (i == 3) is drawn in yellow.
        f.PiszxyCienKolor(w(rows[i]), i == 3 ? clYellow : clWhite, 3.5f, 2.6f + i);
    }
    f.PiszxyKolor(w("zwykły czarny"), clBlack, 30.0f, 2.6f);
    MakeRect(r, 16, 48, 418, 66);
    f.ProstokatPonadE(r, clBlack, clWhite);
    MakeRectWH(r, 14, 190, 100, 18);
    f.PiszPoleWklesleE(r, clBlack, clBlack, clWhite, w("123.456.789 bajtów"));
    MakeRectWH(r, 120, 190, 142, 18);
    f.PiszPoleWklesleKolorE(r, clBlack, clBlack, clWhite, w("zaznaczonych:  2"), clRed);
    MakeRectWH(r, 268, 190, 150, 18);
    f.PiszPoleWklesle3KropkiE(r, clBlack, clBlack, clWhite,
                              w("C:\\NAGRANIA\\ARCHIWUM\\ŁĄKA\\2024\\"));
    MakeRectWH(r, 14, 215, 70, 20);
    f.PiszPoleWklesleCentrE(r, clBlack, clBlack, clWhite, w("Środek"));
    MakeRectWH(r, 90, 215, 60, 20);
    f.PoleWewnatrzE(r, clBtnFace, clBlack, clWhite);
    MakeRectWH(r, 160, 215, 60, 20);
    f.PoleRamkaE(r, clBlue, clYellow);
    MakeRectWH(r, 230, 215, 60, 20);
    f.PoleWypukleE(r, clGray, clBlack, clWhite);
    f.LiniaHCienE(300, 400, 220, clWhite, clBlack);
    f.LiniaVCienE(410, 215, 240, clWhite, clBlack);
    const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-", " "};
    // Each glyph is placed 20 pixels right of the last, from x = 14 to x = 14 + 11 * 20 = 234, all
    // at y = 245 with the same 14 and 24 arguments.
    for (int i = 0; i < 12; ++i) f.CYFRAPisz(digits[i], 14 + i * 20, 245, 14, 24, clLime);
    // Each line-style call comes right before the LiniaHKolorE it applies to, and g_solidln1
    // follows the last line.
    f.g_dottedln1();
    f.LiniaHKolorE(260, 420, 250, clRed);
    f.g_solidln3();
    f.LiniaHKolorE(260, 420, 260, clBlue);
    f.g_solidln1();

    ButtonRec buttons[6];
    f.BUTTON_Init(buttons[0], TRect{446, 83, 515, 104}, w("~Nazwa"), 1411);
    f.BUTTON_Init(buttons[1], TRect{446, 108, 515, 129}, w("~Data"), 1413);
    f.BUTTON_Init(buttons[2], TRect{14, 291, 63, 308}, w("Zn~acz"), 202);
    f.BUTTON_Init(buttons[3], TRect{384, 326, 433, 345}, w("Opuść"), 10);
    f.BUTTON_Init(buttons[4], TRect{70, 326, 119, 345}, w("~Zmień"), 3);
    f.BUTTON_Init(buttons[5], TRect{446, 38, 515, 55}, w("Katalo~g .."), 211);
    // Every button is drawn first, and only then is the first one switched with BUTTON_ON, so the
    // picture shows it next to the others in their drawn state.
    for (ButtonRec& b : buttons) f.BUTTON_Draw(b);
    f.BUTTON_ON(buttons[0]);
    OpisField opis;
    f.OPIS_Init(opis, TRect{150, 291, 300, 310}, clBtnFace, clWhite, clBlack, clBlack, 0, 0,
                w("Jazz i blues"));
    f.OPIS_Draw(opis);
    // The canvas image is saved on its own rather than grabbed from a widget, so the form never
    // has to be shown.
    ASSERT_TRUE(f.canvas().image().save(QStringLiteral("/tmp/sonvera-drawkit-canvas.png")));
}

}  // namespace
