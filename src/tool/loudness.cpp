// Loudness figures of the index for the tool's commands.
#include "tool/loudness.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "platform/filesystem.h"
#include "services/inifile.h"
#include "tool/tool.h"

namespace tool::internal {

// A notice from opening is printed whether or not `required` is set. If no database can be opened,
// the returned `ToolIndex` has both pointers null. If the store is unusable, `db` stays open and
// only `store` is cleared.
ToolIndex openToolIndex(library::IndexDatabase::Mode mode, std::ostream& err, bool required) {
    ToolIndex index;
    std::string why, notice;
    index.db = library::IndexDatabase::Open(library::DefaultIndexPath(), mode, &why, &notice);
    if (!notice.empty()) err << "sonvera-tool: " << notice << "\n";
    if (!index.db) {
        if (required) err << "sonvera-tool: " << why << "; wyniki nie zostaną zapamiętane\n";
        return index;
    }
    index.store = std::make_unique<library::AnalysisStore>(*index.db);
    if (!index.store->Usable()) {
        if (required)
            err << "sonvera-tool: " << index.db->Path()
                << ": indeks nie przyjmuje wyników; wyniki nie zostaną zapamiętane\n";
        // Callers test `store` alone to know whether analyses can be read or kept.
        index.store.reset();
    }
    return index;
}

std::optional<library::StoredAnalysis> freshAnalysis(library::AnalysisStore* store,
                                                     const std::string& hostFile,
                                                     const std::string& winPath) {
    // With no store, or a file whose stamp cannot be read, there is no analysis. `Fresh` is given
    // the stamp as it is now, not a stored one.
    if (store == nullptr) return std::nullopt;
    platform::FileStamp stamp;
    if (platform::fileStamp(winPath, stamp) != 0) return std::nullopt;
    return store->Fresh(hostFile, stamp);
}

std::string figureText(double v) {
    // Any non-finite value, not only the negative infinity of silence, prints as "-inf".
    if (!std::isfinite(v)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string figureAgainst(double v, std::initializer_list<double> limits) {
    if (!std::isfinite(v)) return "-inf";
    // Gives -1, 0 or +1 as `a` is below, equal to or above `b`.
    const auto side = [](double a, double b) { return (a > b) - (a < b); };
    char text[32];
    // For example, v = -0.97 against -1: with one decimal the text is "-1.0", which reads back as
    // -1.0 and sits on the limit while v is above it. With two decimals it is "-0.97", which is
    // clear, so the loop stops. For v = -0.9996 no precision clears, and "-1.000" is returned.
    for (int decimals = 1; decimals <= 3; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        // The comparison uses the value the text shows, not `v`.
        const double shown = std::strtod(text, nullptr);
        bool clear = true;
        for (double limit : limits) clear = clear && side(shown, limit) == side(v, limit);
        if (clear) break;
    }
    return text;
}

std::string figureJson(double v) {
    // JSON has no infinity, so a non-finite figure becomes null.
    if (!std::isfinite(v)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

namespace {

// A number as a station writes it in the INI ("-23", "-23.5", "-23,5").
std::optional<double> iniNumber(std::string text) {
    // A decimal comma becomes a point: "-23,5" is read as -23.5.
    for (char& c : text)
        if (c == ',') c = '.';
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Without the emptiness check, "" would pass, since `end` stops on its terminator. Trailing
    // text such as "-23 LUFS" and the inf or nan spellings are rejected.
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string numberText(double v) {
    char text[32];
    // `%g` drops trailing zeros: -23 prints as "-23" and -23.5 as "-23.5".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

LoudnessWindow readLoudnessWindow(std::ostream& err) {
    LoudnessWindow w;
    std::error_code ec;
    const std::filesystem::path ini = std::filesystem::current_path(ec) / "SONVERA.INI";
    // With no current directory or no Windows path for the INI, the defaults stay.
    if (ec) return w;
    const std::string winIni = WindowsPathOfHost(ini.string());
    if (winIni.empty()) return w;
    struct Key {
        const char* name;
        double* value;
        bool positive;
    };
    // Only Tolerancja must be non-negative. Each key writes straight into its field of `w`.
    for (const Key& k : {Key{"Cel", &w.TargetLufs, false}, Key{"Tolerancja", &w.ToleranceLu, true},
                         Key{"MaxTruePeak", &w.MaxTruePeakDbtp, false}}) {
        const std::string text = services::ReadIniValue(winIni, "Glosnosc", k.name);
        // A missing key keeps its default silently. A bad one is reported with the value kept.
        if (text.empty()) continue;
        const std::optional<double> v = iniNumber(text);
        if (!v || (k.positive && *v < 0)) {
            err << "sonvera-tool: SONVERA.INI [Glosnosc] " << k.name << "=" << text
                << ": to nie jest liczba" << (k.positive ? " nieujemna" : "") << ", przyjęto "
                << numberText(*k.value) << "\n";
            continue;
        }
        *k.value = *v;
    }
    return w;
}

std::string outsideWindow(const library::StoredAnalysis& a, const LoudnessWindow& w) {
    std::string why;
    if (std::isfinite(a.IntegratedLufs)) {
        // The limits are inclusive: with -23 ± 2, -21.0 passes and -20.9 is too loud.
        if (a.IntegratedLufs > w.TargetLufs + w.ToleranceLu) why = "za głośne";
        if (a.IntegratedLufs < w.TargetLufs - w.ToleranceLu) why = "za ciche";
    }
    if (std::isfinite(a.TruePeakDbtp) && a.TruePeakDbtp > w.MaxTruePeakDbtp)
        why += std::string(why.empty() ? "" : ", ") + "szczyt ponad " +
               numberText(w.MaxTruePeakDbtp) + " dBTP";
    // The figures are added only when there is a reason, and both are shown even if only one is
    // outside.
    if (why.empty()) return why;
    // Each figure as precise as it takes to show on which side of its limits it lies.
    return why + ": I=" +
           figureAgainst(a.IntegratedLufs, {w.TargetLufs - w.ToleranceLu, w.TargetLufs + w.ToleranceLu}) +
           " LUFS, TP=" + figureAgainst(a.TruePeakDbtp, {w.MaxTruePeakDbtp}) + " dBTP (cel " + numberText(w.TargetLufs) + " ±" + numberText(w.ToleranceLu) +
           " LUFS, szczyt najwyżej " + numberText(w.MaxTruePeakDbtp) + " dBTP)";
}

}  // namespace tool::internal
