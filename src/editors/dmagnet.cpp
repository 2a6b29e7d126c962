// The monitor player; see dmagnet.h.
#include "editors/dmagnet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "audio/dsmixer.h"
#include "drawkit/colors.h"
#include "drawkit/fonts.h"
#include "drawkit/qtext.h"
#include "services/uievent.h"

namespace editors {

namespace {

constexpr int kTimerIntervalMs = 100;
constexpr int kTimeLabelWidth = 60;
constexpr int kTimeLabelHeight = 25;
// The window's top lies this far above the last mouse press on the catalog.
constexpr int kTopAboveMouse = 12;

TDMagnetofon* monitorForm = nullptr;

std::string twoDigits(int32_t value) {
    std::string text = std::to_string(value);
    if (value < 10) text.insert(0, "0");
    return text;
}

// The window the monitor is opened from (the catalog), when there is one on the screen: the
// modal window on top, which the catalog is while it runs; else the active window. Without a
// window manager nothing may be active, but the modal catalog is still there.
QWidget* openedFrom(const QWidget* self) {
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        if (w != nullptr && w != self && w->isVisible()) return w;
    }
    return nullptr;
}

}  // namespace

std::string MonitorTimeText(int32_t ms) {
    return twoDigits(ms / 60000) + ":" + twoDigits((ms % 60000) / 1000);
}

TDMagnetofon::TDMagnetofon(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("DMagnetofon");
    setWindowTitle(QStringLiteral("Magnetofon"));
    setFont(drawkit::formFont());
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    AdresLabel = new QLabel(this);
    AdresLabel->setObjectName("AdresLabel");
    AdresLabel->setTextFormat(Qt::PlainText);
    AdresLabel->setContentsMargins(0, 0, 0, 0);
    AdresLabel->move(8, 16);

    MagnetPFLLabel = new QLabel(this);
    MagnetPFLLabel->setObjectName("MagnetPFLLabel");
    MagnetPFLLabel->setTextFormat(Qt::PlainText);
    MagnetPFLLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MagnetPFLLabel->setContentsMargins(0, 0, 0, 0);
    QFont timeFont = drawkit::programFont("Arial", 24);
    timeFont.setStyleStrategy(QFont::PreferDefault);  // a label, smoothed like other labels
    MagnetPFLLabel->setFont(timeFont);
    QPalette timePalette = MagnetPFLLabel->palette();
    timePalette.setColor(QPalette::Window, drawkit::toQColor(drawkit::clBlack));
    timePalette.setColor(QPalette::WindowText, drawkit::toQColor(drawkit::clAqua));
    MagnetPFLLabel->setPalette(timePalette);
    MagnetPFLLabel->setAutoFillBackground(true);
    MagnetPFLLabel->setGeometry(10, 40, kTimeLabelWidth, kTimeLabelHeight);
    setTimeText("00:00");

    OpuscButton = new QPushButton(QString::fromUtf8("Opuść"), this);
    OpuscButton->setObjectName("OpuscButton");
    OpuscButton->setGeometry(176, 40, 75, 25);
    connect(OpuscButton, &QPushButton::clicked, this, [this] { OpuscButtonClick(); });

    MagnetPFLTimer = new QTimer(this);
    MagnetPFLTimer->setInterval(kTimerIntervalMs);
    connect(MagnetPFLTimer, &QTimer::timeout, this, [this] { MagnetPFLTimerTimer(); });

    for (QWidget* control :
         {static_cast<QWidget*>(AdresLabel), static_cast<QWidget*>(MagnetPFLLabel),
          static_cast<QWidget*>(OpuscButton)}) {
        control->installEventFilter(this);
    }
}

TDMagnetofon::~TDMagnetofon() {
    freePlayback(true);
}

void TDMagnetofon::PlayOnMonitor(const std::string& path, int32_t startMs, int mode, int32_t offset,
                                 int32_t width, int32_t left) {
    monitorMode_ = mode;
    // Owned by the window, and freed with its channel whatever way the playback ends.
    mixer_ = new audio::TDSMixer(this);
    try {
        mixer_->SetDevice(1);  // ignored when the device list is shorter
        mixer_->Close();       // the chosen device opens at the first use
        channel_ = new audio::TDSMixerChannel(mixer_);

        AdresLabel->setText(drawkit::toQString(path));
        AdresLabel->adjustSize();
        setTimeText("00:00");
        placeWindow(offset, width, left);

        channel_->Open(path);
        channel_->SetPosition(startMs);
        started_ = false;
        channel_->Play();
        started_ = true;
        MagnetPFLTimer->start();
        exec();
    } catch (...) {
        freePlayback(true);  // the first failure is the one the operator is told about
        throw;
    }
    freePlayback(false);
}

void TDMagnetofon::MagnetPFLTimerTimer() {
    if (channel_ == nullptr) return;
    int32_t t = 0;
    if (channel_->Playing()) {
        if (monitorMode_ == mmElapsed) {
            t = channel_->GetPosition();
        } else if (monitorMode_ == mmRemaining) {
            t = channel_->Duration() - channel_->GetPosition();
        }
    }
    setTimeText(MonitorTimeText(t));
    // The channel stops by itself at the end of the recording.
    if (!channel_->Playing() && started_) OpuscButtonClick();
}

void TDMagnetofon::OpuscButtonClick() {
    // Several handlers may see one click (a release on the button, then its click); the
    // window closes once.
    if (isVisible()) reject();
}

void TDMagnetofon::FormMouseUp() {
    OpuscButtonClick();
}

void TDMagnetofon::AdresLabelMouseUp() {
    OpuscButtonClick();
}

void TDMagnetofon::MagnetPFLLabelMouseUp() {
    OpuscButtonClick();
}

void TDMagnetofon::OpuscButtonMouseUp() {
    OpuscButtonClick();
}

void TDMagnetofon::mouseReleaseEvent(QMouseEvent* event) {
    FormMouseUp();
    event->accept();
}

bool TDMagnetofon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == AdresLabel) {
            AdresLabelMouseUp();
        } else if (watched == MagnetPFLLabel) {
            MagnetPFLLabelMouseUp();
        } else if (watched == OpuscButton) {
            OpuscButtonMouseUp();
        }
    }
    // The controls still see the release, so the button comes back up.
    return QDialog::eventFilter(watched, event);
}

void TDMagnetofon::placeWindow(int32_t offset, int32_t width, int32_t left) {
    if (width != 0) setFixedWidth(width);

    // The mouse position is one of the catalog's client area; the window's top goes to the
    // same height on the screen, just above the row the operator pointed at.
    QWidget* from = openedFrom(this);
    const QPoint origin = from != nullptr ? from->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    int y = origin.y() + services::LastMouseY + offset - kTopAboveMouse;
    int x = pos().x();
    if (left != 0) {
        x = left;
    } else if (!placed_) {
        // Until a caller chooses the left edge, the window stands in the middle of the
        // window it is opened from, or of the screen.
        QRect area = from != nullptr ? from->frameGeometry() : QRect();
        if (!area.isValid()) {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                area = screen->availableGeometry();
        }
        if (area.isValid()) x = area.center().x() - this->width() / 2;
    }
    placed_ = true;

    // Never off the screen: a press near the top of the screen (or none yet) would otherwise
    // hide the caption.
    QScreen* screen = from != nullptr ? from->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect avail = screen->availableGeometry();
        x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() + 1 - this->width()));
        y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() + 1 - height()));
    }
    move(x, y);

    // Keep it above the catalog without making it the catalog's child.
    if (from != nullptr && from->windowHandle() != nullptr) {
        winId();
        if (QWindow* handle = windowHandle()) handle->setTransientParent(from->windowHandle());
    }
}

void TDMagnetofon::setTimeText(const std::string& text) {
    const QString q = QString::fromStdString(text);
    MagnetPFLLabel->setText(q);
    // Two-digit minutes just fill the label; from 100 minutes on it grows to show them all.
    const int needed = QFontMetrics(MagnetPFLLabel->font()).horizontalAdvance(q);
    MagnetPFLLabel->resize(std::max(kTimeLabelWidth, needed), kTimeLabelHeight);
}

void TDMagnetofon::freePlayback(bool quiet) {
    MagnetPFLTimer->stop();
    // The mixer goes whatever the channel says: it is freed before an error is passed on.
    struct FreeMixer {
        TDMagnetofon* self;
        ~FreeMixer() {
            delete self->mixer_;  // frees its channel
            self->mixer_ = nullptr;
            self->channel_ = nullptr;
            self->started_ = false;
        }
    } freeMixer{this};
    if (channel_ == nullptr) return;
    try {
        channel_->Stop();
        channel_->Open("");
    } catch (...) {
        if (!quiet) throw;
    }
}

TDMagnetofon& MonitorForm() {
    if (monitorForm == nullptr) {
        monitorForm = new TDMagnetofon();
        QObject::connect(monitorForm, &QObject::destroyed, [] { monitorForm = nullptr; });
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, monitorForm,
                             &QObject::deleteLater);
        }
    }
    return *monitorForm;
}

void PlayOnMonitor(const std::string& path, int32_t startMs, int mode, int32_t offset,
                   int32_t width, int32_t left) {
    MonitorForm().PlayOnMonitor(path, startMs, mode, offset, width, left);
}

}  // namespace editors
