// A step of look-ups: the name look-ups of one row of the catalog or one recording of a batch
// check each directory's change stamp once between them.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

namespace internal {
struct LookupStepState;
}

// While one lives, a directory whose change stamp a look-up on this thread has checked is
// not checked again: one step of a batch (a row of the catalog, one recording) looks up its
// sidecar, its envelope and its journal with one stat of their directory between them. What
// this thread changes in the directory meanwhile is taken over. Steps do not nest (the outer
// one stays in force).
class LookupStep {
public:
    LookupStep();
    ~LookupStep();
    LookupStep(const LookupStep&) = delete;
    LookupStep& operator=(const LookupStep&) = delete;

private:
    internal::LookupStepState* step_ = nullptr;
};

namespace internal {

// For the name resolver: a stat of a directory made within the current LookupStep of this
// thread, if any; and one to remember for the rest of the step.
bool stepStat(const std::string& hostDir, struct stat& st);
void rememberStepStat(const std::string& hostDir, const struct stat& st);
// The directory is being changed: its stat is asked again.
void forgetStepStat(const std::string& hostDir);

}  // namespace internal

}  // namespace platform
