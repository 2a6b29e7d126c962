// Application object, classic look and the error report.
#include "drawkit/application.h"

#include <QPalette>
#include <QStyleFactory>
#include <exception>
#include <stdexcept>

#include "drawkit/colors.h"
#include "drawkit/fonts.h"
#include "drawkit/messageboxes.h"
#include "services/dialogs.h"
#include "services/texthelpers.h"

namespace drawkit {

namespace {

// The default error report shows the operator's text, with the file it names, in the program's
// error box through services::ShowError.
void showReportBox(const services::OperatorMessage& message) {
    services::ShowError(message.Text, message.File);
}

// One report serves the whole program, shared by setExceptionReport and reportException. As a
// function-local static it already holds showReportBox on its first use, before any report is set.
SonveraApplication::ExceptionReport& currentReport() {
    static SonveraApplication::ExceptionReport report = showReportBox;
    return report;
}

}  // namespace

// Fusion is set only when the style factory can make it; otherwise the current style stays. The
// program fonts are loaded before formFont() is asked for and made the application font.
void applyClassicLook(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    QPalette pal;
    const QColor face = toQColor(clBtnFace);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::Base, toQColor(clWindow));
    pal.setColor(QPalette::AlternateBase, face);
    pal.setColor(QPalette::WindowText, toQColor(clWindowText));
    pal.setColor(QPalette::Text, toQColor(clWindowText));
    pal.setColor(QPalette::ButtonText, toQColor(clBtnText));
    pal.setColor(QPalette::Light, toQColor(clBtnHighlight));
    pal.setColor(QPalette::Midlight, face);
    pal.setColor(QPalette::Mid, toQColor(clBtnShadow));
    pal.setColor(QPalette::Dark, toQColor(clBtnShadow));
    pal.setColor(QPalette::Shadow, toQColor(clBlack));
    pal.setColor(QPalette::Highlight, toQColor(clNavy));
    pal.setColor(QPalette::HighlightedText, toQColor(clWhite));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, toQColor(clGrayText));
    pal.setColor(QPalette::Disabled, QPalette::Text, toQColor(clGrayText));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, toQColor(clGrayText));
    app.setPalette(pal);
    loadProgramFonts();
    app.setFont(formFont());
}

SonveraApplication::SonveraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt names the application after its executable, so an empty name or "a.out" becomes
    // "Sonvera"; any other name is kept.
    if (applicationName().isEmpty() || applicationName() == QLatin1String("a.out")) {
        setApplicationName(QStringLiteral("Sonvera"));
    }
    applyClassicLook(*this);
    dialogs_ = std::make_unique<QtDialogPresenter>();
    // The presenter this replaces is kept so that the destructor can put it back.
    previousPresenter_ = services::setDialogPresenter(dialogs_.get());
}

SonveraApplication::~SonveraApplication() {
    // Give the previous presenter back only when ours is still the one in use.
    if (&services::dialogPresenter() == dialogs_.get()) {
        services::setDialogPresenter(previousPresenter_);
    }
}

// An exception leaving an event handler is reported, and the event then counts as not handled
// (false) while the event loop goes on. One not derived from std::exception is reported as
// "Unknown exception".
bool SonveraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportException(e);
    } catch (...) {
        reportException(std::runtime_error("Unknown exception"));
    }
    return false;
}

// An empty report puts the default box back. The replaced report is returned so that a test can
// restore it.
SonveraApplication::ExceptionReport SonveraApplication::setExceptionReport(ExceptionReport report) {
    ExceptionReport previous = currentReport();
    currentReport() = report ? std::move(report) : ExceptionReport(showReportBox);
    return previous;
}

void SonveraApplication::reportException(const std::exception& e) {
    services::WriteLogLine(services::ErrorLogLine(e));
    currentReport()(services::DescribeForOperator(e));
}

}  // namespace drawkit
