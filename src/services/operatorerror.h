// What an error tells the operator: a Polish text that says what went wrong and the file it
// concerns. Errors that know both derive from OperatorError; the application's error report
// shows them in the program's "Błąd" box and logs the original (English) message.
#pragma once

#include <exception>
#include <string>

namespace services {

class OperatorError {
public:
    virtual ~OperatorError() = default;
    // What went wrong, in Polish (Windows-1250), without the file.
    virtual std::string OperatorText() const = 0;
    // The file the error concerns (a Windows path), or empty.
    std::string FileName;
};

// The two lines of the "Błąd" box for an exception that escaped an operation.
struct OperatorMessage {
    std::string Text;  // Windows-1250
    std::string File;  // Windows-1250, or empty
};

// An OperatorError's own text and file; any other exception is an unexpected error of the
// program ("Nieoczekiwany błąd programu"), the file unknown.
OperatorMessage DescribeForOperator(const std::exception& e);
// The log line of an error: the original message and the file, as it was raised.
std::string ErrorLogLine(const std::exception& e);

}  // namespace services
