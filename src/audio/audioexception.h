// Exceptions of the audio engine: the plain one ("Audio file is empty."), the internal checks,
// and the base of the reader's and the mixer's own error classes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace audio {

// What the engine raises for a failure that has a message only. The application's default
// error report shows what() to the operator.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// An internal invariant did not hold; the message names the check, the file and the line,
// like an assertion failure. These never occur in correct operation.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const std::string& text, const char* file, int line);
};

}  // namespace audio
