// The message boxes as Qt dialogs and the presenter that runs them.
#include "drawkit/messageboxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QValidator>
#include <QWindow>
#include <algorithm>

#include "drawkit/colors.h"
#include "drawkit/fonts.h"
#include "drawkit/qtext.h"

namespace drawkit {

namespace {

// Every button made by addButton has this size; the input box keeps the width but uses a height of
// 21.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// Every box is made with these flags: a caption with only a close box, no minimise or maximise,
// and on Windows a frame that cannot be resized.
Qt::WindowFlags fixedDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

}  // namespace

// The screen is the one under the wanted point, else the primary one; with no screen at all the
// point comes back unchanged.
QPoint PointOnScreen(const QWidget* window, const QPoint& wanted) {
    const QScreen* screen = QGuiApplication::screenAt(wanted);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return wanted;
    const QRect area = screen->availableGeometry();
    // Before it is first shown a window knows no frame; its caption is then reckoned at the
    // height the window system usually gives it.
    constexpr int kUnknownCaption = 30;
    // Until the window has a frame, frameGeometry equals the client size. In that case the caption
    // height is added so the bottom clamp still counts it.
    QSize outer = window->frameGeometry().size();
    if (outer == window->size()) outer += QSize(0, kUnknownCaption);
    // The lower bound wins over the upper one, so a window larger than the area is pinned to the
    // area's left or top edge. With the area at x 0..1919 and an outer width of 400, the upper
    // bound is 1920 - 400 = 1520, and a wanted x of 1700 becomes 1520. With an outer width of 2000
    // the bound would be -80; max raises it to 0, so x is 0 and std::clamp still gets lo <= hi.
    const int x = std::clamp(wanted.x(), area.left(),
                             std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(wanted.y(), area.top(),
                             std::max(area.top(), area.bottom() + 1 - outer.height()));
    return {x, y};
}

namespace {

// Engraved line as the forms' separator: shadow above, highlight below.
void drawSeparator(QPainter& p, int y, int width) {
    // The separator is two lines one pixel apart across the full width: shadow at y, highlight at
    // y + 1.
    p.setPen(toQColor(clBtnShadow));
    p.drawLine(0, y, width - 1, y);
    p.setPen(toQColor(clBtnHighlight));
    p.drawLine(0, y + 1, width - 1, y + 1);
}

// Over the window that was active, or in the middle of the screen.
void placeCentered(QWidget* dialog) {
    QRect area;
    QWidget* active = QApplication::activeWindow();
    // The box itself is skipped because a reused box can already be the active window when it is
    // shown again.
    if (active != nullptr && active != dialog && active->isVisible()) {
        area = active->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // The box's centre goes to the area's centre, then PointOnScreen keeps it on screen. When
    // there is neither a visible active window nor a screen, the area stays invalid and the box
    // keeps its position.
    if (area.isValid())
        dialog->move(PointOnScreen(dialog, area.center() - dialog->rect().center()));
}

// Keeps the box above the window it was opened from (without making it that window's child,
// which would tie the box's lifetime to it).
void attachToActiveWindow(QDialog* dialog) {
    QWidget* active = QApplication::activeWindow();
    // Nothing is attached when there is no active window, when the active window is the box
    // itself, or when it has no native window.
    if (active == nullptr || active == dialog || active->windowHandle() == nullptr) return;
    // winId creates the native window, so windowHandle is not null on the next line.
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle())
        handle->setTransientParent(active->windowHandle());
}

// Only Esc with no modifiers counts; the keypad flag is masked out. Shift+Esc or Ctrl+Esc press
// nothing.
bool plainEscape(const QKeyEvent* event) {
    return event->key() == Qt::Key_Escape &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The entry takes only characters the program can store.
class Win1250Validator : public QValidator {
public:
    using QValidator::QValidator;
    // The whole text is checked on every edit. An Invalid result makes QLineEdit refuse the edit,
    // so a character without a Windows-1250 code can be neither typed nor pasted.
    State validate(QString& input, int& /*pos*/) const override {
        return representableInWin1250(input) ? Acceptable : Invalid;
    }
};

// At most limit characters can be typed; a longer prefilled text stays whole and may only
// be shortened, as the old edit boxes did.
void setEntryLimit(QLineEdit* edit, int limit, int prefillLength) {
    // The validator and the textChanged connection are installed only on the first call for an
    // entry. Later runs update the property, so connections do not pile up with each reuse.
    if (edit->validator() == nullptr) {
        edit->setValidator(new Win1250Validator(edit));
        // The limit shrinks as the text gets shorter. With limit 10 and a 15-character prefill,
        // maxLength starts at 15; deleting to 12 sets it to 12, and deleting to 8 sets it to
        // max(10, 8) = 10. From then on maxLength is not above the limit, so nothing changes.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
            // The limit is read from the property rather than captured, so the single connection
            // follows the limit of the latest run.
            const int limit = edit->property("entryLimit").toInt();
            if (edit->maxLength() > limit && text.size() < edit->maxLength()) {
                edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
            }
        });
    }
    edit->setProperty("entryLimit", limit);
    // maxLength is raised to the prefill length so that the setText that follows keeps the prefill
    // whole.
    edit->setMaxLength(std::max(limit, prefillLength));
}

}  // namespace

// ---- shared layout of the error, information and decision boxes

MessageBoxForm::MessageBoxForm(const QString& caption, const QColor& iconColor,
                               const QString& letter, bool letterBold)
    : QDialog(nullptr, fixedDialogFlags()),
      iconColor_(iconColor),
      letter_(letter),
      letterBold_(letterBold) {
    setWindowTitle(caption);
    setFont(formFont());
    // The window is fixed at 392 x 118; every coordinate below and in paintEvent is in this client
    // area.
    setFixedSize(392, 118);
    setModal(true);
    // Both lines get the same setup. PlainText keeps a line that happens to look like markup from
    // being read as rich text.
    for (QLabel** label : {&Linia1, &Linia2}) {
        *label = new QLabel(this);
        (*label)->setFont(formFont(true));
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        (*label)->setContentsMargins(0, 0, 0, 0);
    }
    // The lines start at x 58, to the right of the icon and just inside the lowered box that
    // paintEvent draws from x 54.
    Linia1->setGeometry(58, 19, 392 - 58, 16);
    Linia2->setGeometry(58, 40, 392 - 58, 16);
}

// The texts arrive in Windows-1250 and are converted for Qt.
void MessageBoxForm::setLines(const std::string& line1, const std::string& line2) {
    Linia1->setText(toQString(line1));
    Linia2->setText(toQString(line2));
}

// All buttons sit in one row at y 87, below the separator at y 80; left is the button's x.
QPushButton* MessageBoxForm::addButton(const QString& text, int left) {
    auto* button = new QPushButton(text, this);
    button->setGeometry(left, 87, kButtonWidth, kButtonHeight);
    return button;
}

void MessageBoxForm::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Icon: an engraved square with a coloured disc and a white letter on it.
    p.setBrush(Qt::NoBrush);
    // The highlight square, one pixel down and right, is drawn first. The shadow square then
    // overlaps it, which gives the engraved edge; swapping the order would change the look.
    p.setPen(toQColor(clBtnHighlight));
    p.drawRect(11, 11, 29, 29);
    p.setPen(toQColor(clBtnShadow));
    p.drawRect(10, 10, 29, 29);
    // The disc is filled with no outline, inside the engraved square.
    p.setPen(Qt::NoPen);
    p.setBrush(iconColor_);
    p.drawEllipse(QRect(11, 11, 29, 29));
    QFont letterFont = programFont("Arial", 19, letterBold_);
    p.setFont(letterFont);
    p.setPen(Qt::white);
    p.drawText(QRect(11, 11, 29, 29), Qt::AlignCenter, letter_);

    // Lowered box around the two lines.
    const QRect box(54, 10, 330, 55);
    p.setPen(toQColor(clBtnShadow));
    p.drawLine(box.left(), box.bottom(), box.left(), box.top());
    p.drawLine(box.left(), box.top(), box.right(), box.top());
    p.setPen(toQColor(clBtnHighlight));
    p.drawLine(box.right(), box.top(), box.right(), box.bottom());
    p.drawLine(box.right(), box.bottom(), box.left(), box.bottom());

    // The separator is drawn 396 wide, which is wider than the 392-pixel client; painting is
    // clipped at the edge.
    drawSeparator(p, 80, 396);
}

// Every Esc is consumed here, so QDialog's own Esc handling never runs. Only a plain Esc acts, and
// only when a cancel button is set, visible and enabled.
void MessageBoxForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (plainEscape(event) && cancelButton_ != nullptr && cancelButton_->isVisible() &&
            cancelButton_->isEnabled()) {
            cancelButton_->click();
        }
        event->accept();
        return;
    }
    // All other keys, such as Enter for the default button, go to QDialog.
    QDialog::keyPressEvent(event);
}

// The box is placed on every show, because one form is reused over whichever window is active at
// the time.
void MessageBoxForm::showEvent(QShowEvent* event) {
    placeCentered(this);
    QDialog::showEvent(event);
}

// ---- error box

TDlgBlad::TDlgBlad()
    : MessageBoxForm(QString::fromUtf8("Błąd"), toQColor(clRed), QStringLiteral("!"), true) {
    // The single button is centred: (392 - 75) / 2 = 158.5, rounded to 159.
    Opusc = addButton(QString::fromUtf8("Opuść"), 159);
    setCancelButton(Opusc);
    // Clicking stores Dismiss before accept ends exec, so run reads the answer after exec returns.
    connect(Opusc, &QPushButton::clicked, this, [this] {
        answer_ = services::MessageAnswer::Dismiss;
        accept();
    });
}

// The answer is reset to CloseBox before each exec. A box closed from its title bar therefore
// reports CloseBox, not the answer from an earlier run.
services::MessageAnswer TDlgBlad::run(const std::string& line1, const std::string& line2) {
    setLines(line1, line2);
    answer_ = services::MessageAnswer::CloseBox;
    // Focus goes to the button so that Enter or Space presses it.
    Opusc->setFocus();
    // The box is attached before exec, while the window that opened it is still the active one.
    attachToActiveWindow(this);
    exec();
    return answer_;
}

// ---- information box

TDlgInfo::TDlgInfo()
    : MessageBoxForm(QStringLiteral("Informacja"), toQColor(clGreen), QStringLiteral("i"), true) {
    // This button has the same position and behaviour as the error box's button.
    Button1 = addButton(QString::fromUtf8("Opuść"), 159);
    setCancelButton(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] {
        answer_ = services::MessageAnswer::Dismiss;
        accept();
    });
}

services::MessageAnswer TDlgInfo::run(const std::string& line1, const std::string& line2) {
    setLines(line1, line2);
    answer_ = services::MessageAnswer::CloseBox;
    Button1->setFocus();
    attachToActiveWindow(this);
    exec();
    return answer_;
}

// ---- decision box

TDlgDecyzja::TDlgDecyzja()
    : MessageBoxForm(QStringLiteral("Decyzja"), toQColor(clBlue), QStringLiteral("?"), false) {
    // The four buttons are 96 pixels apart (75 wide with a 21 gap), from x 15 to x 378.
    TakAll = addButton(QStringLiteral("Tak Wsz."), 15);
    Tak = addButton(QStringLiteral("Tak"), 111);
    Nie = addButton(QStringLiteral("Nie"), 207);
    Opusc = addButton(QString::fromUtf8("Opuść"), 303);
    Tak->setDefault(true);
    // Esc presses "Nie", not "Opuść". When "Nie" is hidden, keyPressEvent lets Esc do nothing.
    setCancelButton(Nie);
    const std::pair<QPushButton*, services::DecisionAnswer> answers[] = {
        {TakAll, services::DecisionAnswer::YesAll},
        {Tak, services::DecisionAnswer::Yes},
        {Nie, services::DecisionAnswer::No},
        {Opusc, services::DecisionAnswer::Cancel},
    };
    // A structured binding cannot be captured by a C++17 lambda, so answer is copied into an
    // init-capture. Each button then stores its own answer.
    for (const auto& [button, answer] : answers) {
        connect(button, &QPushButton::clicked, this, [this, answer = answer] {
            answer_ = answer;
            accept();
        });
    }
}

services::DecisionAnswer TDlgDecyzja::run(const std::string& line1, const std::string& line2,
                                          const services::DecisionButtons& buttons) {
    // Hidden buttons keep their places, so the visible ones do not move together.
    setLines(line1, line2);
    TakAll->setVisible(buttons.YesAll);
    Tak->setVisible(buttons.Yes);
    Nie->setVisible(buttons.No);
    Opusc->setVisible(buttons.Cancel);
    Tak->setDefault(true);
    answer_ = services::DecisionAnswer::CloseBox;
    // Focus goes to "Tak" only when it is shown.
    if (buttons.Yes) Tak->setFocus();
    attachToActiveWindow(this);
    exec();
    return answer_;
}

// ---- input box

TDlgPodaj::TDlgPodaj() : QDialog(nullptr, fixedDialogFlags()) {
    setWindowTitle(QStringLiteral("Podaj"));
    setFont(formFont());
    // The window is fixed at 362 x 89 client pixels.
    setFixedSize(362, 89);
    setModal(true);

    Tekst = new QLabel(this);
    Tekst->setFont(formFont(true));
    Tekst->setTextFormat(Qt::PlainText);
    Tekst->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Tekst->setGeometry(8, 7, 362 - 8, 16);

    Edit1 = new QLineEdit(this);
    // Both entries exist all the time and run shows one of them. The masked entry is narrower
    // (129) and 2 pixels lower.
    Edit1->setGeometry(8, 28, 353, 21);
    MaskEdit2 = new QLineEdit(this);
    MaskEdit2->setGeometry(8, 30, 129, 21);
    MaskEdit2->setEchoMode(QLineEdit::Password);
    // The password character is 42, the "*" of the layout.
    MaskEdit2->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    MaskEdit2->hide();

    // 21 pixels high so that both buttons lie wholly inside the 89-pixel client area.
    Akceptuj = new QPushButton(QStringLiteral("OK"), this);
    Akceptuj->setGeometry(107, 67, kButtonWidth, 21);
    Akceptuj->setDefault(true);
    Opusc = new QPushButton(QStringLiteral("Anuluj"), this);
    Opusc->setGeometry(203, 67, kButtonWidth, 21);

    // The text of the entry shown is converted to Windows-1250. Characters the validator let
    // through all have a code.
    connect(Akceptuj, &QPushButton::clicked, this, [this] {
        answer_.Button = services::TextButton::Ok;
        answer_.Text = fromQString(visibleEntry()->text());
        accept();
    });
    // Cancel also returns the entry's text and also ends with accept; the caller tells the two
    // apart only by Button.
    connect(Opusc, &QPushButton::clicked, this, [this] {
        answer_.Button = services::TextButton::Cancel;
        answer_.Text = fromQString(visibleEntry()->text());
        accept();
    });
}

QLineEdit* TDlgPodaj::visibleEntry() const {
    return masked_ ? MaskEdit2 : Edit1;
}

// Steps run in this order: the limit is set before setText so an old, smaller maxLength cannot cut
// the prefill, and the entry is cleared first so no text from the last run is still in it.
services::TextAnswer TDlgPodaj::run(const std::string& prompt, int maxLength, bool masked,
                                    const std::string& prefill) {
    Tekst->setText(toQString(prompt));
    masked_ = masked;
    Edit1->setVisible(!masked);
    MaskEdit2->setVisible(masked);
    QLineEdit* entry = visibleEntry();
    const QString text = toQString(prefill);
    entry->clear();
    setEntryLimit(entry, maxLength, static_cast<int>(text.size()));
    entry->setText(text);
    // The prefill is selected so that the first key typed replaces it.
    entry->selectAll();
    entry->setFocus();
    Akceptuj->setDefault(true);
    // The answer is reset to a default TextAnswer, which is what a close from the title bar
    // returns.
    answer_ = services::TextAnswer{};
    attachToActiveWindow(this);
    exec();
    return answer_;
}

// The separator at y 60 runs across the full width, between the entry and the buttons.
void TDlgPodaj::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    drawSeparator(p, 60, width());
}

void TDlgPodaj::keyPressEvent(QKeyEvent* event) {
    // Only Ctrl+F with no other modifier counts, including the keypad flag.
    if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
        // OK with the scope widened: the asker says what that means in its prompt.
        answer_.Button = services::TextButton::OkWider;
        answer_.Text = fromQString(visibleEntry()->text());
        event->accept();
        accept();
        return;
    }
    // Esc is handled as in MessageBoxForm, but it always presses "Anuluj".
    if (event->key() == Qt::Key_Escape) {
        if (plainEscape(event)) Opusc->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDlgPodaj::showEvent(QShowEvent* event) {
    placeCentered(this);
    QDialog::showEvent(event);
    // Focus is set again after the base showEvent, in addition to the setFocus in run.
    visibleEntry()->setFocus();
}

// ---- presenter

QtDialogPresenter::QtDialogPresenter()
    : blad_(std::make_unique<TDlgBlad>()),
      info_(std::make_unique<TDlgInfo>()),
      decyzja_(std::make_unique<TDlgDecyzja>()),
      podaj_(std::make_unique<TDlgPodaj>()) {}

QtDialogPresenter::~QtDialogPresenter() = default;

services::MessageAnswer QtDialogPresenter::error(const std::string& line1,
                                                 const std::string& line2) {
    // Each call blocks in the form's exec until the box closes; the one form for each kind is
    // reused on every call.
    return blad_->run(line1, line2);
}

services::MessageAnswer QtDialogPresenter::info(const std::string& line1,
                                                const std::string& line2) {
    return info_->run(line1, line2);
}

services::DecisionAnswer QtDialogPresenter::decision(const std::string& line1,
                                                     const std::string& line2,
                                                     const services::DecisionButtons& buttons) {
    return decyzja_->run(line1, line2, buttons);
}

services::TextAnswer QtDialogPresenter::text(const std::string& prompt, int maxLength, bool masked,
                                             const std::string& prefill) {
    return podaj_->run(prompt, maxLength, masked, prefill);
}

}  // namespace drawkit
