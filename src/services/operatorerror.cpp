// Describing errors for the operator; see operatorerror.h.
#include "services/operatorerror.h"

#include "platform/codepage.h"

namespace services {

OperatorMessage DescribeForOperator(const std::exception& e) {
    // The cross-cast finds OperatorError even though it does not derive from std::exception, so
    // only such errors give their Polish text and file.
    if (const auto* known = dynamic_cast<const OperatorError*>(&e)) {
        return {known->OperatorText(), known->FileName};
    }
    // Any other exception gets the fixed generic text and no file.
    return {platform::pl("Nieoczekiwany błąd programu"), {}};
}

std::string ErrorLogLine(const std::exception& e) {
    // The log keeps what() untranslated; a non-empty file is appended in parentheses.
    std::string line = platform::pl("Błąd: ") + e.what();
    if (const auto* known = dynamic_cast<const OperatorError*>(&e)) {
        if (!known->FileName.empty()) line += " (" + known->FileName + ")";
    }
    return line;
}

}  // namespace services
