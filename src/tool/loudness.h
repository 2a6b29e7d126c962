// What analyse, show and scan share about loudness: the index as the tool opens it, the
// figures as text and JSON, and the station's target window.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "library/analysisstore.h"

namespace tool::internal {

// The index with its analysis part, as a command opens it. A damaged index is made again
// with its notice on err; an index that cannot be had leaves store empty (with why on err
// when required is set: analyse says its results will not be kept; show and scan stay quiet).
struct ToolIndex {
    std::unique_ptr<library::IndexDatabase> db;
    std::unique_ptr<library::AnalysisStore> store;  // null without an index
};
ToolIndex openToolIndex(library::IndexDatabase::Mode mode, std::ostream& err, bool required);

// The fresh analysis of a host file (its size and time as now), if the index has one.
std::optional<library::StoredAnalysis> freshAnalysis(library::AnalysisStore* store,
                                                     const std::string& hostFile,
                                                     const std::string& winPath);

// A figure with one decimal ("-23.0"), "-inf" for silence.
std::string figureText(double v);
// A figure with one decimal, or two or three where one would put it on or across one of the
// limits it is measured against ("-0.97" against -1, "-1.0" is not), "-inf" for silence.
std::string figureAgainst(double v, std::initializer_list<double> limits);
// A figure for JSON with two decimals, null for silence.
std::string figureJson(double v);

// The target window: integrated loudness within TargetLufs ± ToleranceLu, true peak at most
// MaxTruePeakDbtp.
struct LoudnessWindow {
    double TargetLufs = -23.0;
    double ToleranceLu = 2.0;
    double MaxTruePeakDbtp = -1.0;
};
// The window of SONVERA.INI in the current directory (section [Glosnosc], keys Cel,
// Tolerancja, MaxTruePeak; a decimal comma is taken too); a key that is no number keeps its
// default with a line on err.
LoudnessWindow readLoudnessWindow(std::ostream& err);
// Why a recording's figures fall outside the window (UTF-8), or empty when they do not.
std::string outsideWindow(const library::StoredAnalysis& a, const LoudnessWindow& w);

}  // namespace tool::internal
