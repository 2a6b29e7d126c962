// The four message boxes: error, information, decision and text input, as Qt dialogs with
// the layouts operators know, and the presenter that shows them for services' dialog API.
//
// Every box answers through its buttons; the title-bar close box ends it without running
// any button, so the caller learns nothing from it. Esc presses the box's cancel button.
#pragma once

#include <QDialog>
#include <QPoint>
#include <memory>
#include <string>

#include "services/dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace drawkit {

// The top-left corner (of the frame, as QWidget::move takes it) nearest to wanted at which the
// window lies wholly inside the available area of its screen (the screen under wanted, else
// the primary one); a window larger than the area keeps its top-left corner, with caption
// and tabs, inside it.
QPoint PointOnScreen(const QWidget* window, const QPoint& wanted);

// Error, information and decision boxes: icon, two bold lines in a frame, a row of buttons.
class MessageBoxForm : public QDialog {
public:
    QLabel* Linia1 = nullptr;
    QLabel* Linia2 = nullptr;

    void setLines(const std::string& line1, const std::string& line2);

protected:
    MessageBoxForm(const QString& caption, const QColor& iconColor, const QString& letter,
                   bool letterBold);
    QPushButton* addButton(const QString& text, int left);
    // The button Esc presses.
    void setCancelButton(QPushButton* button) { cancelButton_ = button; }

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QColor iconColor_;
    QString letter_;
    bool letterBold_;
    QPushButton* cancelButton_ = nullptr;
};

// "Błąd": a red "!" and the button "Opuść".
class TDlgBlad : public MessageBoxForm {
public:
    TDlgBlad();
    QPushButton* Opusc = nullptr;
    services::MessageAnswer run(const std::string& line1, const std::string& line2);

private:
    services::MessageAnswer answer_ = services::MessageAnswer::CloseBox;
};

// "Informacja": a green "i" and the button "Opuść".
class TDlgInfo : public MessageBoxForm {
public:
    TDlgInfo();
    QPushButton* Button1 = nullptr;
    services::MessageAnswer run(const std::string& line1, const std::string& line2);

private:
    services::MessageAnswer answer_ = services::MessageAnswer::CloseBox;
};

// "Decyzja": a blue "?" and up to four buttons; "Tak" is the default, Esc is "Nie".
class TDlgDecyzja : public MessageBoxForm {
public:
    TDlgDecyzja();
    QPushButton* TakAll = nullptr;
    QPushButton* Tak = nullptr;
    QPushButton* Nie = nullptr;
    QPushButton* Opusc = nullptr;
    services::DecisionAnswer run(const std::string& line1, const std::string& line2,
                                 const services::DecisionButtons& buttons);

private:
    services::DecisionAnswer answer_ = services::DecisionAnswer::CloseBox;
};

// "Podaj": a bold prompt, one entry (plain or masked with "*"), "OK" and "Anuluj".
class TDlgPodaj : public QDialog {
public:
    TDlgPodaj();
    QLabel* Tekst = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* MaskEdit2 = nullptr;
    QPushButton* Akceptuj = nullptr;
    QPushButton* Opusc = nullptr;
    services::TextAnswer run(const std::string& prompt, int maxLength, bool masked,
                             const std::string& prefill);
    // The entry in use by the last run.
    QLineEdit* visibleEntry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    services::TextAnswer answer_;
    bool masked_ = false;
};

// Shows the boxes above for services' ShowError, ShowInfo, AskDecision and AskText. The
// forms are made once and reused, as the program always did; needs a QApplication.
class QtDialogPresenter : public services::DialogPresenter {
public:
    QtDialogPresenter();
    ~QtDialogPresenter() override;

    services::MessageAnswer error(const std::string& line1, const std::string& line2) override;
    services::MessageAnswer info(const std::string& line1, const std::string& line2) override;
    services::DecisionAnswer decision(const std::string& line1, const std::string& line2,
                                      const services::DecisionButtons& buttons) override;
    services::TextAnswer text(const std::string& prompt, int maxLength, bool masked,
                              const std::string& prefill) override;

    TDlgBlad& DlgBlad() { return *blad_; }
    TDlgInfo& DlgInfo() { return *info_; }
    TDlgDecyzja& DlgDecyzja() { return *decyzja_; }
    TDlgPodaj& DlgPodaj() { return *podaj_; }

private:
    std::unique_ptr<TDlgBlad> blad_;
    std::unique_ptr<TDlgInfo> info_;
    std::unique_ptr<TDlgDecyzja> decyzja_;
    std::unique_ptr<TDlgPodaj> podaj_;
};

}  // namespace drawkit
