// The analysis store of the index: one row per recording (its host path) with the size and
// modification time it had when it was analysed, and what the analysis found. A row is
// fresh only while the recording's size and time are still the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "library/indexdatabase.h"
#include "platform/filesystem.h"

namespace library {

struct StoredAnalysis {
    platform::FileStamp Recording;  // size and time of the recording analysed
    // Loudness (-infinity for silence: stored as NULL).
    double IntegratedLufs = 0.0;
    double RangeLu = 0.0;
    double TruePeakDbtp = 0.0;
    double SamplePeakDbfs = 0.0;
    // The sound between the silences; -1 when all is silence or not known.
    int32_t SoundStartMs = -1;
    int32_t SoundEndMs = -1;
    // False when the audio was in a format the silence finder does not take.
    bool SoundKnown = true;
    // The loudness meter that measured it (audio::kLoudnessMeterVersion when it was written;
    // 0 for rows from before the version was kept). A row of another meter is never fresh.
    int MeterVersion = 0;
};

class AnalysisStore {
public:
    explicit AnalysisStore(IndexDatabase& db);

    // False when the analysis table could not be made (the store then finds nothing and
    // keeps nothing).
    bool Usable() const { return usable_; }

    // The row of hostPath when it was made from the recording as it is now (stamp).
    std::optional<StoredAnalysis> Fresh(const std::string& hostPath,
                                        const platform::FileStamp& stamp);
    // Every row kept for the recordings in hostDir and below it, by key (RecordingKey), read
    // in one statement: a batch over thousands of recordings looks them up here instead of
    // asking the database for each.
    std::unordered_map<std::string, StoredAnalysis> RowsUnder(const std::string& hostDir);
    // Stores (or replaces) the row of hostPath; false when it could not be written.
    bool Put(const std::string& hostPath, const StoredAnalysis& a);

private:
    bool ensureMeterVersionColumn();

    IndexDatabase& db_;
    bool usable_ = false;
};

// The key of a recording: its absolute host path without "." and ".." components.
std::string RecordingKey(const std::string& hostPath);

// The row of rows (from RowsUnder) for hostPath when it was made from the recording as it is
// now (stamp).
std::optional<StoredAnalysis> FreshIn(const std::unordered_map<std::string, StoredAnalysis>& rows,
                                      const std::string& hostPath,
                                      const platform::FileStamp& stamp);

}  // namespace library
