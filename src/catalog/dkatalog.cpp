// The catalog form: the run, and the translation of keys and presses into commands (the
// commands themselves are in katcommands.cpp, the search in katsearch.cpp).
#include "catalog/dkatalog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

#include "catalog/catalogpaths.h"
#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/fileops.h"
#include "catalog/navigation.h"
#include "catalog/rowtexts.h"
#include "catalog/scandir.h"
#include "drawkit/grid.h"
#include "drawkit/keymap.h"
#include "drawkit/qtext.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace catalog {

namespace {

using services::UiEvent;

using platform::pl;

// The key table: key code words the buttons did not take, and their commands.
struct KeyBinding {
    uint16_t code;
    uint16_t command;
};
constexpr KeyBinding kKeyTable[] = {
    {services::kbEsc, services::cmdCancel},
    {services::kbEnter, services::cmdAccept},
    {services::kbSpace, cmdMarkToggle},
    {services::kbKeyLeftOf1, cmdViewMode},
    {services::kbF1, cmdPreset1},  // F1..F7: the first seven preset directories
    {services::kbF2, cmdPreset1 + 1},
    {services::kbF3, cmdPreset1 + 2},
    {services::kbF4, cmdPreset1 + 3},
    {services::kbF5, cmdPreset1 + 4},
    {services::kbF6, cmdPreset1 + 5},
    {services::kbF7, cmdPreset1 + 6},
    {services::kbHome, cmdFirst},
    {services::kbUp, cmdLineUp},
    {services::kbPgUp, cmdPageUp},
    {services::kbPadMinus, cmdUnmarkAll},
    {services::kbLeft, cmdPrev},
    {services::kbRight, cmdNext},
    {services::kbPadPlus, cmdPickDir},
    {services::kbEnd, cmdLast},
    {services::kbDown, cmdLineDown},
    {services::kbPgDn, cmdPageDown},
    {services::kbIns, cmdRename},
    {services::kbDel, cmdDelete},
    // Ctrl+F5 had no command (plain F5 is preset 5): it reads the directory again.
    {services::kbCtrlF5, cmdRescan},
    // Ctrl+F searches, as everywhere on Linux; the button's own hot key is Ctrl+S.
    {services::kbCtrlF, cmdSearch},
};

// The process's catalog form. It lives until the application's loop ends, and is then
// deleted while the application object still exists.
TKatalog* catalogForm = nullptr;

}  // namespace

TKatalog::TKatalog(QWidget* parent) : TRForm(parent) {
    setObjectName("Katalog");
    // Border style dialog without border icons: only the catalog's own commands close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(drawkit::toQString(pl("Nagrania")));
    setClientSize(ClientWidth, ClientHeight);
    setFormColor(drawkit::clBtnFace);
    setFocusPolicy(Qt::StrongFocus);
}

// ---- the run

void TKatalog::Open(const KatStan& config) {
    finished_ = false;
    accepted_ = false;
    work_ = config;
    LayoutCatalog(config);
    setWindowTitle(drawkit::toQString(State.Title));
    ScanDirectory("*", State.Extensions);
    LocateSelected(State, Entries);
    PlaceCursor(State);
    FormPaint();
}

void TKatalog::LayoutCatalog(const KatStan& config) {
    CatalogState& st = State;
    st.ListRect = {14, 83, 424, 282};
    st.BarRect = {427, 83, 442, 282};
    st.Title = config.Title;
    st.SortMode = Settings.Sortowanie;
    if (st.ViewMode < vmNames || st.ViewMode > vmTechInfo) st.ViewMode = vmTitles;
    st.AllowDelete = config.AllowDelete != 0;
    st.CurDir = config.Directory;
    st.Extensions = config.Extensions.str().substr(0, 29);
    st.SelName = config.SelName;
    st.SelBase = config.SelBase;
    st.SelPath = config.SelPath;
    st.InUsePath = config.SelPath;
    st.Handler1 = config.Hook1.Handler;
    st.Handler2 = config.Hook2.Handler;
    st.Handler3 = config.Hook3.Handler;
    st.Hook4Present = !config.Hook4.Label.empty();
    st.Handler4 = config.Hook4.Handler;
    st.Hook5Present = !config.Hook5.Label.empty();
    st.Handler5 = config.Hook5.Handler;
    if (st.ViewMode == vmTitles && !st.Hook4Present) st.ViewMode = vmDetails;
    if (st.ViewMode == vmTechInfo && !st.Hook5Present) st.ViewMode = vmDetails;

    if (platform::changeDirectory(withRootBackslash(st.CurDir)) != 0) {
        st.CurDir = services::StartDir;
        // StartDir is where the program started: it existed then, and there is nowhere
        // better to go should it be gone now.
        (void)platform::changeDirectory(withRootBackslash(st.CurDir));
    }

    st.ColWidth = 48;
    st.Columns = 1;
    st.Rows = 10;
    st.PerPage = st.Columns * st.Rows;
    CreateButtons();
}

void TKatalog::CreateButtons() {
    const CatalogState& st = State;
    const CatalogSettings& set = Settings;
    auto init = [this](int n, int x, int y, int w, int h, const std::string& title,
                       uint16_t command) {
        services::TRect r;
        drawkit::MakeRectWH(r, x, y, w, h);
        BUTTON_Init(buttons_[n], r, title, command);
    };
    init(1, 384, 326, 50, 20, pl("Opuść"), services::cmdCancel);
    init(2, 446, 326, 70, 20, pl("Akceptuj"),
         st.Extensions == ".KAT" ? uint16_t{cmdPickDir} : services::cmdAccept);
    init(3, 446, 197, 70, 22, "Tryb", cmdViewMode);
    init(4, 446, 237, 42, 20, "PgUp", cmdPageUp);
    init(5, 446, 262, 42, 20, "PgDn", cmdPageDown);
    init(6, 446, 83, 70, 22, "~Nazwa", cmdSortName);
    init(7, 446, 108, 70, 22, "~Data", cmdSortDate);
    init(8, 446, 133, 70, 22, "~Rozmiar", cmdSortSize);
    init(9, 446, 158, 70, 22, "~Typ", cmdSortType);
    init(10, 14, 326, 50, 20, "~Kasuj", cmdDelete);
    init(11, 70, 326, 50, 20, pl("~Zmień"), cmdRename);
    init(12, 204, 326, 40, 20, work_.Hook1.Label, cmdHook1);
    init(13, 254, 326, 40, 20, work_.Hook2.Label, cmdHook2);
    init(14, 304, 326, 40, 20, work_.Hook3.Label, cmdHook3);
    const int top = set.Czy14Katalogow ? 4 : 10;
    const int height = set.Czy14Katalogow ? 15 : 20;
    const int xs[] = {14, 86, 158, 230, 302, 374, 446};
    for (int i = 1; i <= PresetCount; ++i) {
        const int column = (i - 1) % 7;
        const int y = i <= 7 ? top : top + 16;
        init(btnPreset1 + i - 1, xs[column], y, 70, height, st.PresetDirs[i].Opis,
             static_cast<uint16_t>(cmdPreset1 + i - 1));
    }
    init(29, 496, 237, 20, 20, "1", cmdFirst);
    init(30, 496, 262, 20, 20, "~o", cmdLast);
    init(31, 14, 291, 50, 18, "Zn~acz", cmdMarkToggle);
    init(32, 60, 291, 50, 18, "~Odzn.", cmdUnmarkAll);
    init(33, 126, 291, 50, 18, pl("~Całość"), cmdMarkAll);
    init(34, 446, 38, 70, 18, "Katalo~g ..", cmdParentDir);
    init(35, 446, 291, 70, 18, "~Szukaj", cmdSearch);
    init(36, 126, 326, 50, 18, "Kopiu~j", cmdCopy);

    for (int n : {btnZnacz, btnOdzn, btnCalosc, btnKopiuj}) BUTTON_SetVisible(buttons_[n], 0);
    if (!set.CzyKasZmien) {
        BUTTON_SetVisible(buttons_[btnKasuj], 0);
        BUTTON_SetVisible(buttons_[btnZmien], 0);
    }
    if (!set.Czy14Katalogow) {
        // Only presets 1..7 then: buttons of presets 8..14 hide.
        for (int n = btnPreset1 + 7; n <= btnPreset14; ++n) BUTTON_SetVisible(buttons_[n], 0);
    }
    switch (st.SortMode) {
        case sortName:
            BUTTON_SetState(buttons_[btnNazwa], 1);
            break;
        case sortType:
            BUTTON_SetState(buttons_[btnTyp], 1);
            break;
        case sortDate:
            BUTTON_SetState(buttons_[btnData], 1);
            break;
        case sortSize:
            BUTTON_SetState(buttons_[btnRozmiar], 1);
            break;
    }
    if (st.Extensions.size() <= 4) BUTTON_SetVisible(buttons_[btnTyp], 0);
    if (!st.AllowDelete) {
        for (int n : {btnKasuj, btnZmien, btnZnacz, btnOdzn, btnCalosc, btnKopiuj})
            BUTTON_SetVisible(buttons_[n], 0);
    }
    if (work_.Hook1.Label.empty()) BUTTON_SetVisible(buttons_[btnHook1], 0);
    if (work_.Hook2.Label.empty()) BUTTON_SetVisible(buttons_[btnHook2], 0);
    if (work_.Hook3.Label.empty()) BUTTON_SetVisible(buttons_[btnHook3], 0);
}

void TKatalog::EndRun(bool accepted) {
    finished_ = true;
    accepted_ = accepted;
    ending_ = true;
    done(accepted ? QDialog::Accepted : QDialog::Rejected);
    ending_ = false;
    FormClose();
}

void TKatalog::FormClose() {
    services::ClearEvent();
}

// Closing from outside (the window manager) is not one of the catalog's commands.
void TKatalog::closeEvent(QCloseEvent* event) {
    if (ending_) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TKatalog::reject() {
    if (ending_) QDialog::reject();
}

// ---- input

void TKatalog::keyPressEvent(QKeyEvent* event) {
    const drawkit::VirtualKey vk = drawkit::VirtualKeyOf(*event);
    FormKeyDown(vk.Key, vk.Shift);
}

void TKatalog::mousePressEvent(QMouseEvent* event) {
    const QPoint p = toClient(event->position());
    FormMouseDown(p.x(), p.y());
}

// The wheel over the list moves the cursor a row per notch, a page with Shift; the catalog
// had no command on the wheel, so nothing else changes.
void TKatalog::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint p = toClient(event->position());
    const services::TRect& list = State.ListRect;
    if (p.x() < list.Left || p.x() > list.Right || p.y() < list.Top || p.y() > list.Bottom) return;
    wheelAngle_ += event->angleDelta().y();
    const bool page = (event->modifiers() & Qt::ShiftModifier) != 0;
    while (wheelAngle_ >= 120 || wheelAngle_ <= -120) {
        const bool up = wheelAngle_ > 0;
        wheelAngle_ += up ? -120 : 120;
        if (page) {
            MoveCommand(up ? cmdPageUp : cmdPageDown);
        } else {
            MoveCommand(up ? cmdLineUp : cmdLineDown);
        }
    }
}

// The second press of a double click is a press like any other.
void TKatalog::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TKatalog::FormKeyDown(uint16_t virtualKey, services::TShiftState shift) {
    UiEvent.What = services::evKey;
    UiEvent.Code = services::KeyToScanCode(virtualKey, shift);
    DispatchCommand();
}

void TKatalog::FormMouseDown(int x, int y) {
    UiEvent.What = services::evMouse;
    UiEvent.X = x;
    UiEvent.Y = y;
    UiEvent.Code = 1;
    services::LastMouseX = x;
    services::LastMouseY = y;
    services::LastMouseButton = services::mbLeft;
    DispatchCommand();
}

void TKatalog::TranslateEvent() {
    services::DeliverPendingEvent();
    if (UiEvent.What != services::evCommand) {
        for (int n = 1; n <= ButtonCount; ++n) {
            BUTTON_Selected(buttons_[n]);
            if (UiEvent.What == services::evCommand) break;
        }
    }
    if (UiEvent.What == services::evKey) {
        const uint16_t code = UiEvent.Code;
        const auto* hit = std::find_if(std::begin(kKeyTable), std::end(kKeyTable),
                                       [code](const KeyBinding& b) { return b.code == code; });
        if (hit != std::end(kKeyTable)) {
            UiEvent.Code = hit->command;
        } else {
            LetterJump(static_cast<uint8_t>(code & 0xFF));
        }
        UiEvent.What = services::evCommand;
    }
    if (UiEvent.What == services::evMouse) {
        if (services::EventInRect(State.ListRect)) {
            ListClick();
        } else if (services::EventInRect(State.BarRect)) {
            BarClick();
        }
    }
}

void TKatalog::DispatchCommand() {
    TranslateEvent();
    if (UiEvent.What == services::evCommand) {
        const uint16_t code = UiEvent.Code;
        switch (code) {
            case cmdRename:
                RenameCommand();
                break;
            case cmdDelete:
                DeleteCommand();
                break;
            case services::cmdCancel:
                BUTTON_ON(buttons_[btnOpusc]);
                break;
            case services::cmdAccept:
                EnterOrAccept();
                break;
            case cmdFirst:
            case cmdNext:
            case cmdPrev:
            case cmdLast:
            case cmdLineUp:
            case cmdLineDown:
            case cmdPageUp:
            case cmdPageDown:
                MoveCommand(code);
                break;
            case cmdMarkAll:
            case cmdMarkToggle:
            case cmdUnmarkAll:
                MarkCommand(code);
                break;
            case cmdParentDir:
                ParentDirectory();
                break;
            case cmdViewMode:
                ViewModeCommand();
                break;
            case cmdSortName:
            case cmdSortType:
            case cmdSortDate:
            case cmdSortSize:
                SortCommand(code);
                break;
            case cmdHook1:
            case cmdHook2:
            case cmdHook3:
                HookCommand(code);
                break;
            case cmdPickDir:
                PickDirectory();
                break;
            case cmdRescan:
                RescanCommand();
                break;
            case cmdSearch:
                SearchCommand();
                break;
            default:
                if (code >= cmdPreset1 && code <= cmdPreset14)
                    PresetDirectory(code - cmdPreset1 + 1);
                break;  // cmdCopy and anything else: nothing
        }
    }
    if (UiEvent.Code == services::cmdCancel) {
        work_.SelBase.clear();
        work_.SelPath.clear();
        EndRun(false);
    } else if (UiEvent.Code == services::cmdAccept) {
        EndRun(true);
    }
    // A command that queued another ("Katalo~g ..", the directory-picker accept) has it run
    // now: no further key or press is needed, and none is swallowed.
    if (!finished_ && services::PendingEvent.What != 0) DispatchCommand();
    TakeFocusBack();
}

// Whatever a command opened (a box, the monitor, the description dialog) has closed by now;
// the keys belong to the catalog again. A window manager would do this, but there may be
// none (a bare X server at the station's console).
void TKatalog::TakeFocusBack() {
    if (finished_ || !isVisible()) return;
    if (QApplication::activeWindow() != this) activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// ---- the process's catalog

TKatalog& CatalogForm() {
    if (catalogForm == nullptr) {
        catalogForm = new TKatalog();
        QObject::connect(catalogForm, &QObject::destroyed, [] { catalogForm = nullptr; });
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, catalogForm,
                             &QObject::deleteLater);
        }
    }
    return *catalogForm;
}

void RunCatalog(KatStan& config) {
    TKatalog& form = CatalogForm();
    form.Open(config);
    if (!form.Finished()) form.exec();
    config = form.WorkingCopy();
}

}  // namespace catalog
