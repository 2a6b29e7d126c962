// The catalog form: a modal, self-drawn file browser over the recordings. A caller describes
// what it wants in a KatStan and calls RunCatalog; the record carries the result back.
#pragma once

#include <optional>

#include "platform/dirstamp.h"

#include <cstdint>

#include "catalog/katstan.h"
#include "drawkit/buttonrec.h"
#include "drawkit/trform.h"

namespace catalog {

struct TInfoZb;

constexpr int ButtonCount = 36;

// Buttons by their place in the fixed order (the order of the button pass).
enum ButtonNumber : int {
    btnOpusc = 1,
    btnAkceptuj = 2,
    btnTryb = 3,
    btnPgUp = 4,
    btnPgDn = 5,
    btnNazwa = 6,
    btnData = 7,
    btnRozmiar = 8,
    btnTyp = 9,
    btnKasuj = 10,
    btnZmien = 11,
    btnHook1 = 12,
    btnHook2 = 13,
    btnHook3 = 14,
    btnPreset1 = 15,  // presets 1..14 are buttons 15..28
    btnPreset14 = 28,
    btnFirst = 29,
    btnLast = 30,
    btnZnacz = 31,
    btnOdzn = 32,
    btnCalosc = 33,
    btnKatalog = 34,
    btnSzukaj = 35,
    btnKopiuj = 36,
};

class TKatalog : public drawkit::TRForm {
public:
    static constexpr int ClientWidth = 526;
    static constexpr int ClientHeight = 347;

    explicit TKatalog(QWidget* parent = nullptr);

    // The run in three steps, so that it can also be driven without a modal loop:
    // Open takes the configuration over, scans, places the cursor and paints; the form then
    // handles key and mouse presses until a command ends the run (Finished); Close hands the
    // working copy back.
    void Open(const KatStan& config);
    bool Finished() const { return finished_; }
    bool Accepted() const { return accepted_; }
    const KatStan& WorkingCopy() const { return work_; }

    // Form events.
    void FormPaint() { PaintCatalog(); }
    void FormKeyDown(uint16_t virtualKey, services::TShiftState shift);
    void FormMouseDown(int x, int y);
    void FormClose();

    // One pass for the current event: the queued event, the buttons, the key table, the
    // list and bar clicks; then the command.
    void TranslateEvent();
    void DispatchCommand();

    // The screen.
    void PaintCatalog();
    void DrawList(bool withBackground);
    void DrawCursor(bool show);
    void DrawInfoLine();
    void DrawPathLine();
    void DrawStatus();
    void DrawScrollBar();

    drawkit::ButtonRec& Button(int number) { return buttons_[number]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Leaving the window takes the directory's stamp; coming back compares it, and a directory
    // changed meanwhile (a file deleted or added by someone else, another program) is read
    // again. Nothing runs while the window is left alone.
    void changeEvent(QEvent* event) override;

public:
    void reject() override;  // only the catalog's own commands end the run

private:
    void LayoutCatalog(const KatStan& config);
    void CreateButtons();
    void EndRun(bool accepted);

    // Commands.
    void MoveCommand(uint16_t command);
    void ListClick();
    void BarClick();
    void LetterJump(uint8_t ch);
    void MarkCommand(uint16_t command);
    void SortCommand(uint16_t command);
    void ViewModeCommand();
    void EnterOrAccept();
    void ParentDirectory();
    void PresetDirectory(int preset);
    void PickDirectory();
    void RescanCommand();
    // "Szukaj": asks what to look for, searches the current directory and everything below
    // it (drawing progress), shows what was found and goes to the recording chosen.
    void SearchCommand();
    // The search's progress, drawn in the information line while it runs.
    void DrawSearchProgress(std::size_t directories, std::size_t read, std::size_t toRead);
    void HookCommand(uint16_t command);
    void DeleteCommand();
    void RenameCommand();
    // The entry's size and date from its file at path, as they are now.
    static void RefreshEntryStamp(TInfoZb& entry, const std::string& path);
    // One round of "Zmień": asks the new name (the field showing shown) and renames, or says
    // why not. True when the name was too long and is to be asked again (shown then holds it).
    bool AskNewNameAndRename(std::string& shown);
    // After a changed directory: new CurDir, cursor on the remembered name, everything drawn.
    void ShowNewDirectory(const std::string& rememberedName);
    // Keeps the cursor on an entry after a rescan that may have shortened the list.
    void KeepCursorInList();
    void TakeFocusBack();
    // The current directory's stamp (host), or nothing when it cannot be had.
    std::optional<platform::DirectoryStamp> CurrentDirectoryStamp() const;
    std::optional<platform::DirectoryStamp> stampWhenLeft_;

    drawkit::ButtonRec buttons_[ButtonCount + 1];  // 1-based
    KatStan work_;
    bool finished_ = false;
    bool accepted_ = false;
    bool ending_ = false;
    int wheelAngle_ = 0;  // eighths of a degree not yet turned into a row
};

// The catalog form of the process, created on first use (a QApplication must exist); the
// start-up may call it to create the form in its place among the others. It is deleted when
// the application's event loop ends.
TKatalog& CatalogForm();

// Runs the catalog modally with config; returns when the form closes, with the results in
// config (directory, extensions, sort and view mode, the accepted entry or empty names).
void RunCatalog(KatStan& config);

}  // namespace catalog
