// The catalog form's commands: moving the cursor, marking, sorting, the view mode,
// changing directory, the hooks, deleting and renaming.
#include <QEvent>

#include <algorithm>
#include <exception>

#include "catalog/catalogpaths.h"
#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/dkatalog.h"
#include "catalog/fileops.h"
#include "catalog/navigation.h"
#include "catalog/rowtexts.h"
#include "catalog/scandir.h"
#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace catalog {

namespace {

using services::UiEvent;

using platform::pl;

// Delete and rename refuse a path this reports on a network drive unless Settings.CzyKasZmienSiec
// allows it; Settings.DyskOstatni is passed on as it stands.
bool onNetworkDrive(const std::string& path) {
    return services::IsOnNetworkDrive(path, Settings.DyskOstatni);
}

}  // namespace

// ---- navigation

void TKatalog::MoveCommand(uint16_t command) {
    // An empty list ignores the command. Only first, last and page commands press a button, 0
    // standing for none; the cursor is hidden before the move and the list redrawn only when
    // MoveCursor reports true.
    CatalogState& st = State;
    if (st.Total < 1) return;
    int button = 0;
    switch (command) {
        case cmdFirst:
            button = btnFirst;
            break;
        case cmdLast:
            button = btnLast;
            break;
        case cmdPageUp:
            button = btnPgUp;
            break;
        case cmdPageDown:
            button = btnPgDn;
            break;
    }
    DrawCursor(false);
    if (button) BUTTON_ON(buttons_[button]);
    if (MoveCursor(st, command)) DrawList(true);
    if (button) BUTTON_OFF(buttons_[button]);
    DrawCursor(true);
}

void TKatalog::ListClick() {
    CatalogState& st = State;
    if (st.Total <= 0) return;
    // ListRowAt gives 0 for a point outside the rows; such a point, or any button but the left,
    // changes nothing.
    const int r = ListRowAt(st, UiEvent.X, UiEvent.Y);
    if (r == 0 || services::LastMouseButton != services::mbLeft) return;
    const int before = st.Row;
    DrawCursor(false);
    st.Row = r;
    DrawCursor(true);
    // A click on the row the cursor already held turns the event into cmdAccept, so a second click
    // opens the entry as Enter would.
    if (r == before) {
        UiEvent.What = services::evCommand;
        UiEvent.Code = services::cmdAccept;
    }
}

void TKatalog::BarClick() {
    CatalogState& st = State;
    if (st.Total <= 0) return;
    DrawCursor(false);
    // The entry at the pressed height of the scroll bar is brought into view; the list is redrawn
    // only when ShowEntry reports true.
    if (ShowEntry(st, BarEntryAt(st, services::LastMouseY))) DrawList(true);
    DrawCursor(true);
    DrawScrollBar();
}

void TKatalog::LetterJump(uint8_t ch) {
    CatalogState& st = State;
    if (st.Total > 0) {
        // A result above 0 is the entry found; otherwise nothing moves, and the event is cleared
        // either way so nothing else takes the letter.
        const int i = FindFileByLetter(st, Entries, ch);
        if (i > 0) {
            DrawCursor(false);
            if (ShowEntry(st, i)) DrawList(true);
            DrawCursor(true);
            DrawScrollBar();
        }
    }
    services::ClearEvent();
}

void TKatalog::MarkCommand(uint16_t command) {
    CatalogState& st = State;
    if (command == cmdMarkToggle) {
        BUTTON_ON(buttons_[btnZnacz]);
        if (st.Total > 0 && ToggleMark(st, Entries)) {
            DrawList(false);
            DrawCursor(true);
            DrawInfoLine();
        }
        BUTTON_OFF(buttons_[btnZnacz]);
    } else {
        // Any command other than the toggle and cmdMarkAll is taken as unmarking all.
        const int button = command == cmdMarkAll ? btnCalosc : btnOdzn;
        BUTTON_ON(buttons_[button]);
        if (st.Total > 0) {
            SetAllMarks(st, Entries, command == cmdMarkAll);
            DrawList(false);
        }
        DrawInfoLine();
        BUTTON_OFF(buttons_[button]);
    }
    services::ClearEvent();
}

void TKatalog::SortCommand(uint16_t command) {
    CatalogState& st = State;
    for (int n : {btnNazwa, btnData, btnRozmiar, btnTyp}) BUTTON_OFF(buttons_[n]);
    switch (command) {
        case cmdSortName:
            BUTTON_ON(buttons_[btnNazwa]);
            break;
        case cmdSortType:
            BUTTON_ON(buttons_[btnTyp]);
            break;
        case cmdSortDate:
            BUTTON_ON(buttons_[btnData]);
            break;
        case cmdSortSize:
            BUTTON_ON(buttons_[btnRozmiar]);
            break;
    }
    // The sort mode is the command number's last decimal digit, so each cmdSort* code has to end
    // in the mode SortEntries expects.
    st.SortMode = static_cast<uint8_t>(command % 10);
    SortEntries(st, Entries);
    // LocateSelected finds the selected entry in the new order so the cursor stays on it.
    LocateSelected(st, Entries);
    PlaceCursor(st);
    DrawList(true);
    DrawCursor(true);
}

void TKatalog::ViewModeCommand() {
    CatalogState& st = State;
    BUTTON_ON(buttons_[btnTryb]);
    // Every view mode starts from one column of ten rows, 48 wide, and the cursor is placed again
    // on the same entry.
    st.ViewMode = NextViewMode(st.ViewMode, st.Hook4Present, st.Hook5Present);
    st.Columns = 1;
    st.Rows = 10;
    st.PerPage = 10;
    st.ColWidth = 48;
    LocateSelected(st, Entries);
    PlaceCursor(st);
    DrawList(true);
    DrawCursor(true);
    BUTTON_OFF(buttons_[btnTryb]);
}

void TKatalog::ShowNewDirectory(const std::string& rememberedName) {
    CatalogState& st = State;
    // Reads the process's current directory, so it is called only after changeDirectory has
    // succeeded; rememberedName becomes SelName for LocateSelected to put the cursor on.
    st.CurDir = catalogDirectory(platform::currentDirectory());
    st.SelName = rememberedName;
    ScanDirectory("*", st.Extensions);
    LocateSelected(st, Entries);
    PlaceCursor(st);
    DrawPathLine();
    DrawList(true);
    DrawCursor(true);
    // While directories are being picked (".KAT"), the picked directory follows every change of
    // directory.
    if (work_.Extensions == ".KAT") work_.Directory = st.CurDir;
}

void TKatalog::EnterOrAccept() {
    CatalogState& st = State;
    // Clamping keeps the index valid when Cursor is 0 or past the table; e is only used as a file
    // when Total is at least 1.
    const TInfoZb& e = Entries[std::clamp(st.Cursor, 1, EntryTable::Capacity)];
    if (IsDirectoryEntry(e)) {
        std::string dir, name, ext;
        // name + ext is the last part of the directory being left, given to ShowNewDirectory so
        // that after ".." the cursor lands on the directory just left.
        services::SplitFilePath(st.CurDir, dir, name, ext);
        const std::string remembered = platform::currentDirectory();
        const platform::DosError err = platform::changeDirectory(e.Name + e.Ext);
        if (err != 0) {
            services::ShowErrorCode(err);
            (void)platform::changeDirectory(remembered);  // back where it was; err is shown
        } else {
            ShowNewDirectory(name + ext);
        }
        services::ClearEvent();
        return;
    }
    // Accepting a file hands the directory, filter, sort and view mode and the selection to work_;
    // an empty list hands an empty selection.
    work_.Directory = st.CurDir;
    work_.Extensions = st.Extensions.str();
    work_.SortMode = st.SortMode;
    work_.ViewMode = st.ViewMode;
    if (st.Total < 1) {
        work_.SelName.clear();
        work_.SelBase.clear();
        work_.SelPath.clear();
    } else {
        work_.SelName = e.Name + e.Ext;
        work_.SelBase = e.Name;
        work_.SelPath = st.CurDir + "\\" + work_.SelName;
    }
    BUTTON_ON(buttons_[btnAkceptuj]);
}

void TKatalog::ParentDirectory() {
    CatalogState& st = State;
    BUTTON_ON(buttons_[btnKatalog]);
    // A CurDir of two characters is a drive root such as "C:", which has no parent.
    if (st.CurDir.size() == 2) {
        services::ShowInfo(pl("Nie można wyjść z katalogu."), pl("(katalog główny dysku)"));
    } else if (Settings.CzyNadkatalog) {
        // Entering ".." is queued; DispatchCommand runs it as soon as this command returns.
        TInfoZb& e = Entries[std::clamp(st.Cursor, 1, EntryTable::Capacity)];
        // The cursor's entry is rewritten into a directory named "..", which the queued accept
        // then enters.
        e.Attr = platform::faDirectory;
        e.Name = "..";
        e.Ext.clear();
        services::PendingEvent.What = services::evCommand;
        services::PendingEvent.Code = services::cmdAccept;
    } else {
        services::ShowInfo(pl("Nie można wyjść z katalogu."), pl("(nastawa w zbiorze INI)"));
    }
    BUTTON_OFF(buttons_[btnKatalog]);
}

void TKatalog::PresetDirectory(int preset) {
    CatalogState& st = State;
    drawkit::ButtonRec& button = buttons_[btnPreset1 + preset - 1];
    BUTTON_ON(button);
    std::string dir, name, ext;
    services::SplitFilePath(st.CurDir, dir, name, ext);
    const std::string remembered = platform::currentDirectory();
    const platform::DosError err =
        platform::changeDirectory(withRootBackslash(st.PresetDirs[preset].Adres));
    BUTTON_OFF(button);
    if (err != 0) {
        services::ShowErrorCode(err);
        (void)platform::changeDirectory(remembered);  // back where it was; err is shown
    } else {
        ShowNewDirectory(name + ext);
    }
    services::ClearEvent();
}

void TKatalog::PickDirectory() {
    // Acts only while directories are picked; the current directory becomes the result and a
    // cmdCancel is queued to follow this command.
    if (work_.Extensions != ".KAT") return;
    work_.Directory = State.CurDir;
    work_.SelPath = State.CurDir;
    services::PendingEvent.What = services::evCommand;
    services::PendingEvent.Code = services::cmdCancel;
    BUTTON_ON(buttons_[btnAkceptuj]);
}

void TKatalog::RescanCommand() {
    CatalogState& st = State;
    // The entry under the cursor is remembered by name so the cursor finds it again after the
    // rescan.
    if (st.Total > 0)
        st.SelName = Entries[std::clamp(st.Cursor, 1, st.Total)].Name +
                     Entries[std::clamp(st.Cursor, 1, st.Total)].Ext;
    ScanDirectory("*", st.Extensions);
    LocateSelected(st, Entries);
    PlaceCursor(st);
    DrawStatus();
    DrawList(true);
    DrawCursor(true);
    DrawInfoLine();
    services::ClearEvent();
}

std::optional<platform::DirectoryStamp> TKatalog::CurrentDirectoryStamp() const {
    const std::optional<std::string> host = platform::hostPathOf(State.CurDir);
    platform::DirectoryStamp stamp;
    if (!host || platform::directoryStamp(*host, stamp) != 0) return std::nullopt;
    return stamp;
}

void TKatalog::changeEvent(QEvent* event) {
    drawkit::TRForm::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (!isActiveWindow()) {
        // On leaving, the directory's stamp is saved; on return it is compared, and a stamp that
        // could not be taken on leaving means no rescan.
        stampWhenLeft_ = CurrentDirectoryStamp();
        return;
    }
    if (!stampWhenLeft_) return;
    const std::optional<platform::DirectoryStamp> now = CurrentDirectoryStamp();
    // A stamp that cannot be read on return counts as a change.
    const bool changed = !now || !now->sameAs(*stampWhenLeft_);
    stampWhenLeft_.reset();
    if (!changed) return;
    CatalogState& st = State;
    // before lets a vanished entry keep its place: cursor 5 with 4 entries left ends on 4.
    const int before = st.Cursor;
    if (st.Total > 0)
        st.SelName = Entries[std::clamp(st.Cursor, 1, st.Total)].Name +
                     Entries[std::clamp(st.Cursor, 1, st.Total)].Ext;
    ScanDirectory("*", st.Extensions);
    LocateSelected(st, Entries);
    // The entry under the cursor went: the cursor stays where it was, on what follows.
    if (st.Cursor == 0 && st.Total > 0) st.Cursor = std::clamp(before, 1, st.Total);
    PlaceCursor(st);
    DrawStatus();
    DrawList(true);
    DrawCursor(true);
    DrawInfoLine();
}

void TKatalog::HookCommand(uint16_t command) {
    CatalogState& st = State;
    // Hook buttons follow the hook commands in order, so cmdHook1 + n presses btnHook1 + n.
    const int number = btnHook1 + (command - cmdHook1);
    drawkit::ButtonRec& button = buttons_[number];
    // Only a visible button (Visible exactly 1) over a non-empty list runs a hook.
    if (button.Visible != 1 || st.Total <= 0) return;
    BUTTON_ON(button);
    // A hook that fails (a recording the player cannot read) throws to the application's
    // error report; its button must not stay pressed behind the message.
    struct Release {
        TKatalog& form;
        drawkit::ButtonRec& button;
        // Counting the exceptions in flight at construction lets the destructor tell unwinding
        // from a normal exit, where BUTTON_OFF below releases the button.
        int exceptions = std::uncaught_exceptions();
        ~Release() {
            if (std::uncaught_exceptions() > exceptions) {
                form.BUTTON_OFF(button);
                services::ClearEvent();
            }
        }
    } release{*this, button};
    const bool directory = IsDirectoryEntry(Entries[std::clamp(st.Cursor, 1, st.Total)]);
    // The hooks open dialogs of their own, which answer through UiEvent; what they leave
    // there must not be taken for the catalog's Esc or Enter.
    if (command == cmdHook1) {
        // Hook 1 runs only for a file and tells through changed whether it altered the recording.
        if (!directory && st.Handler1) {
            bool changed = false;
            st.Handler1(st.SelBase, st.SelPath, changed);
            services::ClearEvent();
            if (changed) {
                DropRowTexts();  // the edited title shows at once
                RefreshEntryStamp(Entries[std::clamp(st.Cursor, 1, st.Total)], st.SelPath);
                DrawList(true);
                DrawCursor(true);
            }
        }
    } else if (command == cmdHook2) {
        // Hooks 2 and 3 run whatever the entry under the cursor is, the third getting only the
        // path.
        if (st.Handler2) st.Handler2(st.SelBase, st.SelPath);
        services::ClearEvent();
    } else {
        if (st.Handler3) st.Handler3(st.SelPath);
        services::ClearEvent();
    }
    BUTTON_OFF(button);
}

void TKatalog::RefreshEntryStamp(TInfoZb& entry, const std::string& path) {
    // A save rewrites the recording: the row's size and date follow the file, so a sort by
    // date or size sees the save. A file gone meanwhile keeps its row as it was.
    std::vector<platform::SearchRec> found;
    // Only a search that succeeds with exactly one match updates size and time.
    if (platform::findFiles(path, platform::faReadOnly | platform::faArchive | platform::faHidden,
                            found) == 0 &&
        found.size() == 1) {
        entry.Size = found[0].size;
        entry.Time = found[0].time;
    }
}

// ---- file operations

void TKatalog::KeepCursorInList() {
    CatalogState& st = State;
    if (st.Total == 0) {
        st.PageFirst = 1;
        st.Row = 1;
    } else if (st.PageFirst + st.Row - 1 > st.Total) {
        st.Cursor = st.Total;
        PlaceCursor(st);
    }
}

void TKatalog::DeleteCommand() {
    CatalogState& st = State;
    if (st.AllowDelete && st.Total > 0) {
        BUTTON_ON(buttons_[btnKasuj]);
        if (IsDirectoryEntry(Entries[std::clamp(st.Cursor, 1, st.Total)])) {
            services::ShowErrorCode(platform::errCannotDeleteDir);
        } else if (onNetworkDrive(st.SelPath) && !Settings.CzyKasZmienSiec) {
            services::ShowError(pl("Można kasować zbiory tylko z dysku lokalnego"));
        } else if (st.SelPath == st.InUsePath) {
            services::ShowErrorCode(platform::errFileInUseDelete);
        } else {
            const std::string shared = SharedCompanionsNote(st.SelPath);
            // The recording and its companions go to the desktop's trash, where any file
            // manager restores them; where no trash can be had the operator is told so and
            // asked once more before they are deleted for ever.
            std::string noTrash;
            const std::string trash = TrashOf(st.SelPath, &noTrash);
            const std::string where =
                trash.empty() ? std::string() : pl(" (do kosza ") + platform::utf8ToWin1250(trash) + ")";
            // The second question is asked only when there is no trash, thanks to the
            // short-circuit; either refusal ends with nothing deleted.
            if (services::Confirmed(pl("Czy skasować zbiór ?"),
                                    (shared.empty() ? st.SelName : st.SelName + " - " + shared) +
                                        where) &&
                (!trash.empty() ||
                 services::Confirmed(pl("Kosza nie ma: skasować na zawsze?"),
                                     platform::utf8ToWin1250(noTrash)))) {
                services::ClearEvent();
                bool deleted = false;
                std::string trashDir;
                // No trash means deleting for ever; otherwise the recording and its companions go
                // to the trash.
                const platform::DosError err =
                    trash.empty() ? DeleteWithCompanions(st.SelPath, deleted)
                                  : TrashWithCompanions(st.SelPath, deleted, trashDir);
                if (err != 0) {
                    services::ShowErrorCode(err);
                } else if (deleted) {
                    // The row moves up one before the rescan, so row 3 becomes row 2 and the
                    // cursor lands on the entry above the deleted one, or stays on row 1;
                    // KeepCursorInList then pulls it inside a shorter list.
                    st.Row = std::max(1, st.Row - 1);
                    ScanDirectory("*", st.Extensions);
                    KeepCursorInList();
                    DrawList(true);
                    DrawStatus();
                    DrawCursor(true);
                }
            }
        }
        BUTTON_OFF(buttons_[btnKasuj]);
    }
    services::ClearEvent();
}

void TKatalog::RenameCommand() {
    CatalogState& st = State;
    if (!st.AllowDelete || st.Total <= 0) return;
    BUTTON_ON(buttons_[btnZmien]);
    if (IsDirectoryEntry(Entries[std::clamp(st.Cursor, 1, st.Total)])) {
        services::ShowErrorCode(platform::errCannotRenameDir);
    } else if (onNetworkDrive(st.SelPath) && !Settings.CzyKasZmienSiec) {
        services::ShowError(pl("Można zmieniać nazwy zbiorów tylko z dysku lokalnego"));
    } else if (st.SelPath == st.InUsePath) {
        services::ShowErrorCode(platform::errFileInUseRename);
    } else {
        // The field starts with the entry's own name, ready to be edited; after a name too
        // long for the file it shows that name again, to be shortened.
        std::string shown = st.SelBase;
        // Asks again as long as AskNewNameAndRename returns true, which only a name too long for
        // the file does.
        while (AskNewNameAndRename(shown)) {
        }
    }
    BUTTON_OFF(buttons_[btnZmien]);
}

// Returns true only to have the question asked again with shown, after a too-long name; every
// other outcome, done or refused, returns false.
bool TKatalog::AskNewNameAndRename(std::string& shown) {
    CatalogState& st = State;
    services::EnteredText = shown;
    services::AskText(pl("Nową nazwę zbioru"), -7, 0);
    const std::string entered = services::EnteredText;
    const std::string base = TrimNewBaseName(entered);
    // The comparison is with the trimmed name and is case-sensitive, so an unchanged name ends
    // quietly while "abc" for "ABC" goes on.
    const bool accepted = UiEvent.What == services::evCommand &&
                          UiEvent.Code == services::cmdAccept && base != st.SelBase;
    services::ClearEvent();
    if (!accepted) return false;
    const std::size_t limit = NewBaseNameLimit(st.SelPath);
    // The check gets the name as typed, with its leading characters, while the new file name is
    // built from the trimmed base.
    const NameProblem problem = CheckNewBaseName(entered, limit);
    const std::string newName = NewFileName(base, st.SelPath);
    if (problem == nameTooLong) {
        // Never cut: a cut name is one the operator did not type.
        services::ShowError(NameTooLongText(limit));
        services::ClearEvent();
        shown = entered;
        return true;
    }
    if (problem == nameEmpty) {
        services::ShowError(pl("Nowa nazwa nie może być pusta"));
    } else if (problem == nameHasForbiddenCharacter || !platform::isValidFileName(newName)) {
        services::ShowError(pl("Nowa nazwa zawiera niedozwolony znak"), "\\ / : * ? \" < > |");
    } else if (problem == nameStartsWithDot) {
        services::ShowError(pl("Nowa nazwa nie może zaczynać się od kropki"));
    } else {
        // SelBase takes the new name only once the file has it, so that a refused name never
        // reaches the hooks with the old path.
        const std::string newPath = st.CurDir + "\\" + newName;
        const platform::DosError err = RenameWithCompanions(st.SelPath, newPath);
        if (err != 0) {
            services::ShowErrorCode(err);
        } else {
            // The cursor follows the recording to wherever its new name sorts.
            st.SelName = newName;
            ScanDirectory("*", st.Extensions);
            LocateSelected(st, Entries);
            PlaceCursor(st);
            DrawList(true);
            DrawCursor(true);
        }
    }
    services::ClearEvent();
    return false;
}

}  // namespace catalog
