// The application object: the program's look (style, classic colours, fonts), the message
// boxes for services' dialog API, and the error report for exceptions that escape an event
// handler (the operator sees the message, the program goes on).
#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <string>

#include "services/dialogs.h"

namespace drawkit {

class QtDialogPresenter;

class SonveraApplication : public QApplication {
public:
    SonveraApplication(int& argc, char** argv);
    ~SonveraApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    QtDialogPresenter& dialogs() { return *dialogs_; }

    // The error report: receives the exception's message (Windows-1250). The default shows
    // it in a message box captioned with the application's name; tests may replace it.
    using ExceptionReport = std::function<void(const std::string& message)>;
    static ExceptionReport setExceptionReport(ExceptionReport report);
    // Hands a message to the error report; as the old program did, a period is added unless
    // it ends in "." or a character below it (space, "!", ",", "-" and so on).
    static void reportException(const std::string& message);

private:
    std::unique_ptr<QtDialogPresenter> dialogs_;
    services::DialogPresenter* previousPresenter_ = nullptr;
};

// The look of the old workstation: Fusion style with the classic grey colours.
void applyClassicLook(QApplication& app);

}  // namespace drawkit
