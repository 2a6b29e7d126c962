// Exceptions of the audio engine: the plain one ("Audio file is empty."), the internal checks,
// and the base of the reader's and the mixer's own error classes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "services/operatorerror.h"

namespace audio {

// What the engine raises for a failure. what() is the engine's own (English) message, kept
// for the log; the operator reads a Polish text (Windows-1250) and the file, which the
// channel opening the file adds.
class Exception : public std::runtime_error, public services::OperatorError {
public:
    explicit Exception(const std::string& message, const std::string& operatorText = {})
        : std::runtime_error(message), operatorText_(operatorText) {}
    // The Polish text given, else "Błąd odtwarzania dźwięku".
    std::string OperatorText() const override;

private:
    std::string operatorText_;
};

// An internal invariant did not hold; the message names the check, the file and the line,
// like an assertion failure. These never occur in correct operation.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const std::string& text, const char* file, int line);
};

}  // namespace audio
