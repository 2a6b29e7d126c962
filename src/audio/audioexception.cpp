// Internal-check exception: the check's text followed by where it sits.
#include "audio/audioexception.h"

#include <cstring>

#include "platform/codepage.h"

namespace audio {

namespace {
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
}  // namespace

std::string Exception::OperatorText() const {
    return operatorText_.empty() ? platform::pl("Błąd odtwarzania dźwięku") : operatorText_;
}

EAssertionFailed::EAssertionFailed(const std::string& text, const char* file, int line)
    : Exception(text + " (" + baseName(file) + ", line " + std::to_string(line) + ")") {}

}  // namespace audio
