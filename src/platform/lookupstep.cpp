// The look-ups of one step on this thread, sharing one stat of each directory they check.
#include "platform/lookupstep.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace internal {

struct LookupStepState {
    std::vector<std::pair<std::string, struct stat>> dirs;
};

namespace {
thread_local LookupStepState* currentStep = nullptr;
}  // namespace

bool stepStat(const std::string& hostDir, struct stat& st) {
    if (currentStep == nullptr) return false;
    for (const auto& [dir, s] : currentStep->dirs) {
        if (dir == hostDir) {
            st = s;
            return true;
        }
    }
    return false;
}

void rememberStepStat(const std::string& hostDir, const struct stat& st) {
    if (currentStep == nullptr || !S_ISDIR(st.st_mode)) return;
    for (auto& [dir, s] : currentStep->dirs) {
        if (dir == hostDir) {
            s = st;
            return;
        }
    }
    currentStep->dirs.emplace_back(hostDir, st);
}

void forgetStepStat(const std::string& hostDir) {
    if (currentStep != nullptr)
        std::erase_if(currentStep->dirs, [&](const auto& d) { return d.first == hostDir; });
}

}  // namespace internal

LookupStep::LookupStep() {
    if (internal::currentStep != nullptr) return;  // steps do not nest: the outer one stays
    step_ = new internal::LookupStepState;
    internal::currentStep = step_;
}

LookupStep::~LookupStep() {
    if (step_ == nullptr) return;
    if (internal::currentStep == step_) internal::currentStep = nullptr;
    delete step_;
}

}  // namespace platform
