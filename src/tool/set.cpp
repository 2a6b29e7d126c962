// sonvera-tool set: description fields and cue times from the command line, checked as the
// description dialog would take them and saved through the dialog's accept.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "descriptions/accept.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "services/texthelpers.h"
#include "tool/commands.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

namespace d = descriptions;

namespace {

struct Assignment {
    const d::OpisFieldInfo* field = nullptr;  // a description field, or
    int timeIndex = -1;                       // a cue time
    std::string value;                        // Mazovia (fields) or the time text
};

const d::OpisFieldInfo* findFieldIgnoringCase(const std::string& name) {
    const std::string upper = services::UpperCasedAscii(name);
    for (const d::OpisFieldInfo& f : d::kOpisFields) {
        if (services::UpperCasedAscii(f.Name) == upper) return &f;
    }
    return nullptr;
}

int findTimeIgnoringCase(const std::string& name) {
    const std::string upper = services::UpperCasedAscii(name);
    for (std::size_t i = 0; i < d::kCueTimeCount; ++i) {
        if (services::UpperCasedAscii(d::kCueTimeNames[i]) == upper) return static_cast<int>(i);
    }
    return -1;
}

// A cue time in the one grammar of times (services::ParseTimeArgument: a bare number is
// milliseconds, "15s" seconds, [H:]MM:SS[.mmm] a clock time); empty means unset (-1).
// The program's own reader takes almost any text; here a mistyped time is refused instead.
std::optional<int32_t> parseTime(const std::string& text) {
    if (text.empty()) return -1;
    return services::ParseTimeArgument(text);
}

// One Field=Value operand, checked: the field or cue time it names, the value as the
// description stores it. A problem is told as wrong use (its line on err) and gives nothing.
std::optional<Assignment> parseAssignment(const std::string& operand, bool cut, std::ostream& err) {
    const std::size_t eq = operand.find('=');
    if (eq == std::string::npos || eq == 0) {
        wrongUse(err, "set: " + operand + ": brak \"=\"");
        return std::nullopt;
    }
    const std::string name = operand.substr(0, eq);
    Assignment a;
    a.field = findFieldIgnoringCase(name);
    a.timeIndex = a.field ? -1 : findTimeIgnoringCase(name);
    std::string problem, why;
    if (a.field == nullptr && a.timeIndex < 0) {
        problem = "nieznane pole " + name;
    } else if (!descriptionText(operand.substr(eq + 1), a.value, why)) {
        problem = name + ": " + why;
    } else if (a.timeIndex >= 0 && !parseTime(a.value)) {
        problem = name + ": błędny czas " + operand.substr(eq + 1);
    } else if (a.field != nullptr && !cut) {
        // What the field would not hold whole is refused rather than stored cut (or, with
        // --cut, stored cut as the dialog's field would take it).
        const std::size_t capacity = (d::CurrentOpis.*a.field->Member).capacity();
        const bool digitsOnly =
            a.field->Member == &d::OpisType::Rok || a.field->Member == &d::OpisType::Bpm;
        if (a.value.size() > capacity) {
            problem = name + ": najwyżej " + std::to_string(capacity) + " znaków (" +
                      std::to_string(a.value.size()) + " podano; --cut obcina)";
        } else if (digitsOnly && a.value.find_first_not_of("0123456789") != std::string::npos) {
            problem = name + ": tylko cyfry (--cut przyjmuje mimo to)";
        }
    }
    if (!problem.empty()) {
        wrongUse(err, "set: " + problem);
        return std::nullopt;
    }
    return a;
}

// Why the cue times assigned cannot go onto the recording s as given, or empty: a time lies
// inside the recording (whose duration is its own), and a time the next load would read
// otherwise (a small outro is read as a distance from the end, a fade-in before the new start
// is moved to it...) is not stored silently.
std::string timesProblem(const std::vector<Assignment>& assignments, const d::SygnalType& s) {
    for (const Assignment& a : assignments) {
        if (a.timeIndex < 0) continue;
        const std::string name = d::kCueTimeNames[a.timeIndex];
        if (a.timeIndex == 0) {
            return "set: TotMs wynika z nagrania (" + std::to_string(s.TotMs) +
                   " ms) i nie można go zmienić";
        }
        const int32_t ms = *parseTime(a.value);
        if (ms != -1 && (ms < 0 || ms > s.TotMs)) {
            return "set: " + name + "=" + a.value + ": czas poza nagraniem (0 do " +
                   std::to_string(s.TotMs) + " ms)";
        }
    }
    d::SygnalType readBack = s;
    for (const Assignment& a : assignments) {
        if (a.timeIndex >= 0) readBack.*d::kCueTimeMembers[a.timeIndex] = *parseTime(a.value);
    }
    d::SettleCueTimes(readBack);
    for (const Assignment& a : assignments) {
        if (a.timeIndex < 0) continue;
        const int32_t ms = *parseTime(a.value);
        const int32_t back = readBack.*d::kCueTimeMembers[a.timeIndex];
        if (ms == -1 || back == ms) continue;
        const std::string name = d::kCueTimeNames[a.timeIndex];
        std::string why = "set: " + name + "=" + a.value + ": odczytany zostałby jako " +
                          services::FormatCueTime(back);
        if (a.timeIndex == 2) {
            why +=
                " (początek zakończenia przed połową nagrania program czyta jako "
                "odległość od końca; odległość " +
                services::FormatCueTime(ms) +
                " od końca to OutMs=" + services::FormatCueTime(s.TotMs - ms) + ")";
        } else {
            why += " (czasy muszą być po kolei: początek, wejście, wyjście, koniec)";
        }
        return why;
    }
    return {};
}

// The dialog's accept: the texts go in, then the times. A text longer than its field is told
// as it is cut (only --cut lets one through).
d::DescriptionEdit editOf(const std::vector<Assignment>& assignments, std::ostream& err) {
    d::DescriptionEdit change;
    for (const Assignment& a : assignments) {
        if (a.field == nullptr) {
            change.Times.emplace_back(d::kCueTimeMembers[a.timeIndex], *parseTime(a.value));
            continue;
        }
        change.Texts.emplace_back(a.field->Member, a.value);  // checked and converted above
        const std::size_t capacity = (d::CurrentOpis.*a.field->Member).capacity();
        if (a.value.size() > capacity) {
            err << "sonvera-tool: " << a.field->Name << " obcięte do " << capacity << " znaków\n";
        }
    }
    return change;
}

}  // namespace

int setFields(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<BatchArgs> parsed = parseBatchArgs(args, err);
    if (!parsed) return kExitUsage;
    const std::vector<std::string>& operands = parsed->operands;
    if (operands.size() < 2) return wrongUse(err, "set: brak zbioru albo pól");
    const std::string& file = operands[0];
    std::vector<Assignment> assignments;
    for (std::size_t i = 1; i < operands.size(); ++i) {
        const std::optional<Assignment> a = parseAssignment(operands[i], parsed->has("--cut"), err);
        if (!a) return kExitUsage;
        assignments.push_back(*a);
    }
    const std::optional<std::string> winPath = windowsPathFor(file, err);
    if (!winPath) return kExitFileError;

    int rc = kExitOk;
    auto edit = [&](const d::SygnalType& s) -> std::optional<d::DescriptionEdit> {
        if (const std::string why = timesProblem(assignments, s); !why.empty()) {
            rc = wrongUse(err, why);
            return std::nullopt;
        }
        return editOf(assignments, err);
    };
    if (int e = editRecording(file, *winPath, edit, err)) return e;
    (void)out;
    return rc;
}

}  // namespace tool::internal
