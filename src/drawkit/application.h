// The application object: the program's look (style, classic colours, fonts), the message
// boxes for services' dialog API, and the error report for exceptions that escape an event
// handler (the operator reads in Polish what went wrong and with which file, the log keeps
// the original message, the program goes on).
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "services/dialogs.h"
#include "services/operatorerror.h"

namespace drawkit {

class QtDialogPresenter;

class SonveraApplication : public QApplication {
public:
    SonveraApplication(int& argc, char** argv);
    ~SonveraApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    QtDialogPresenter& dialogs() { return *dialogs_; }

    // The error report: receives what the operator is to read (Windows-1250). The default
    // shows it in the program's "Błąd" box; tests may replace it.
    using ExceptionReport = std::function<void(const services::OperatorMessage& message)>;
    static ExceptionReport setExceptionReport(ExceptionReport report);
    // Writes the exception's own message to the log and hands its Polish description
    // (services::DescribeForOperator) to the error report.
    static void reportException(const std::exception& e);

private:
    std::unique_ptr<QtDialogPresenter> dialogs_;
    services::DialogPresenter* previousPresenter_ = nullptr;
};

// The look of the old workstation: Fusion style with the classic grey colours.
void applyClassicLook(QApplication& app);

}  // namespace drawkit
