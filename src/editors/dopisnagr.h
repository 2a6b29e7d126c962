// The description dialog "Informacja o nagraniu": one form, made at program start and reused,
// in which the operator reads and edits a recording's description. The "Opisy" page holds the
// technical data and the descriptive texts; the "Czasy" page belongs to the cue editor, which
// the dialog reaches only through CueEditorLink. Nothing reaches a file until "Akceptuj" is
// confirmed.
//
// The description texts are kept in the Mazovia code page; the controls show Windows-1250
// (UTF-8 to Qt). Texts are converted where they meet the controls, and a text the operator
// did not change is stored again with exactly the bytes it was read with.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/accept.h"
#include "descriptions/opis.h"
#include "editors/cuelink.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace editors {

class TDlgOpisNagr : public QDialog {
public:
    static constexpr int kClientWidth = 681;
    static constexpr int kClientHeight = 501;
    static constexpr int kOpisyPage = 0;
    static constexpr int kCzasyPage = 1;

    // Without a cue editor the dialog keeps the cue times with a PlainCueTimes.
    explicit TDlgOpisNagr(std::unique_ptr<CueEditorLink> cueEditor = nullptr,
                          QWidget* parent = nullptr);
    ~TDlgOpisNagr() override;
    TDlgOpisNagr(const TDlgOpisNagr&) = delete;
    TDlgOpisNagr& operator=(const TDlgOpisNagr&) = delete;

    // Puts another cue editor in (its page becomes the "Czasy" page, it gets the "Intro:" and
    // "Outro:" fields); the previous one is deleted. Not while the dialog is open.
    void SetCueEditor(std::unique_ptr<CueEditorLink> cueEditor);
    CueEditorLink& CueEditor() const { return *cue_; }

    // Opens the dialog for d (Name and FileName set; the rest is loaded here, with CurrentOpis)
    // and returns when it has closed: the record as saved when "Akceptuj" saved it (its Title
    // the one the files now carry), else nothing. d stays as it was loaded at the opening.
    // Not editable: "Akceptuj" and "Czyść" are hidden.
    std::optional<descriptions::SygnalType> ShowDescriptionDialog(descriptions::SygnalType& d,
                                                                  bool editable);
    // Fills every field of the "Opisy" page from d and CurrentOpis.
    void FillDescriptionFields(const descriptions::SygnalType& d);

    void AkceptujButtonClick();
    void OpuscButtonClick();
    void KasujButtonClick();
    void Button7Click();
    void IntroEditExit();
    void OutroEditExit();

    // The record the dialog saves, and the texts as they were at opening.
    const descriptions::SygnalType& Working() const { return working_; }
    const descriptions::OpisType& InitialTexts() const { return initial_; }

    QTabWidget* PageControl = nullptr;
    QWidget* OpisyPage = nullptr;
    QLabel* DaneNagraniaLabel = nullptr;  // bold group headings
    QLabel* ZaiksLabel = nullptr;
    QLabel* DjLabel = nullptr;

    QLineEdit* TypEdit = nullptr;
    QLineEdit* CzestProbkEdit = nullptr;
    QLineEdit* TrybEdit = nullptr;
    QLineEdit* WgralEdit = nullptr;
    QLineEdit* ProgramEdit = nullptr;
    QLineEdit* DataEdit = nullptr;
    QLineEdit* AdresEdit = nullptr;
    QLineEdit* UtworEdit = nullptr;
    QLineEdit* PlytaEdit = nullptr;
    QLineEdit* WykonawcaEdit = nullptr;
    QLineEdit* SolistaEdit = nullptr;
    QLineEdit* KompozytorEdit = nullptr;
    QLineEdit* AutorEdit = nullptr;
    QLineEdit* ProducentEdit = nullptr;
    QLineEdit* WydawcaEdit = nullptr;
    QLineEdit* RokEdit = nullptr;
    QLineEdit* CzasEdit = nullptr;
    QLineEdit* IntroEdit = nullptr;
    QLineEdit* MixEdit = nullptr;
    QLineEdit* OutroEdit = nullptr;
    QLineEdit* TempoBPMEdit = nullptr;
    QLineEdit* ZakonczEdit = nullptr;
    QComboBox* TempoCaloscComboBox1 = nullptr;
    QComboBox* TempoInComboBox = nullptr;
    QComboBox* TempoOutComboBox = nullptr;
    QComboBox* KategoriaComboBox = nullptr;
    QLineEdit* KodEdit = nullptr;
    QComboBox* GenderComboBox = nullptr;
    QComboBox* EraComboBox = nullptr;
    QComboBox* Typ1ComboBox = nullptr;
    QComboBox* NastrojComboBox = nullptr;
    QComboBox* NarodowoscComboBox1 = nullptr;
    QLineEdit* JakoscEdit = nullptr;
    QCheckBox* OpenerCheckBox = nullptr;
    // The short note under a field that refused a typed or pasted character; it goes after a
    // few seconds.
    QLabel* UwagaLabel = nullptr;

    QPushButton* KasujButton = nullptr;  // "Czyść"
    QPushButton* Button7 = nullptr;      // "Początkowe"
    QPushButton* OpuscButton = nullptr;
    QPushButton* AkceptujButton = nullptr;

    // Closing, whichever way: the cue editor stops its sound and timers first.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An editable text field or combo box of the "Opisy" page and the field it stores into.
    struct TextRow {
        QWidget* Control;
        descriptions::OpisMember Field;
    };
    // What a control was filled with: the text shown and the stored bytes behind it.
    struct Filled {
        QWidget* Control;
        QString Shown;
        std::string Bytes;
    };

    void buildOpisyPage();
    void placeCuePage();
    void fillText(QWidget* control, const descriptions::ShortText& text);
    // The Mazovia bytes a control's text stands for: the bytes it was filled with when the
    // text is unchanged, else the typed text converted.
    std::string storedBytes(QWidget* control) const;
    // A beep and the note under control that ch cannot be stored.
    void showRefusalNote(QWidget* control, QChar ch);

    std::unique_ptr<CueEditorLink> cue_;
    descriptions::SygnalType working_;
    std::optional<descriptions::SygnalType> accepted_;  // what "Akceptuj" saved
    descriptions::OpisType initial_;
    // What the opening loaded, so the accept keeps another workstation's changes made since.
    descriptions::OpenedDescription opened_;
    std::vector<TextRow> rows_;  // in the order accept stores them
    std::vector<Filled> filled_;
    QTimer* noteTimer_ = nullptr;
};

// The process's description dialog: made on first use (the shell makes it at start), reused
// for every opening, deleted when the application's loop ends.
TDlgOpisNagr& DescriptionForm();

// ShowDescriptionDialog of the process's dialog.
std::optional<descriptions::SygnalType> ShowDescriptionDialog(descriptions::SygnalType& d,
                                                              bool editable);

// "Typ:", "Częst.próbk.:", "Tryb:" and "Czas:" of a recording (Windows-1250).
std::string FormatTypeText(const descriptions::SygnalType& d);
std::string SampleRateText(const descriptions::SygnalType& d);
std::string ChannelModeText(const descriptions::SygnalType& d);
std::string DurationText(const descriptions::SygnalType& d);

}  // namespace editors
