// The cue times without an editor; see plaincuetimes.h.
#include "editors/plaincuetimes.h"

#include <cstdint>

#include "descriptions/opis.h"

namespace editors {

namespace {

// Whole seconds are typed into "Intro:" and "Outro:"; a very large number must not wrap.
int32_t addSeconds(int32_t base, int64_t seconds) {
    const int64_t ms = static_cast<int64_t>(base) + seconds * 1000;
    if (ms > INT32_MAX) return INT32_MAX;
    if (ms < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(ms);
}

}  // namespace

PlainCueTimes::PlainCueTimes() = default;

PlainCueTimes::~PlainCueTimes() {
    if (page_ != nullptr && page_->parent() == nullptr) delete page_;
}

QWidget* PlainCueTimes::Page() {
    if (page_ == nullptr) page_ = new QWidget();
    return page_;
}

void PlainCueTimes::AttachIntroOutroFields(QLineEdit* /*intro*/, QLineEdit* /*outro*/) {
    // Nothing writes them without the label timer of a real editor.
}

void PlainCueTimes::OpenRecording(const descriptions::SygnalType& working) {
    times_.NowyPoczatek = working.NwPMs;
    times_.FadeIn = working.FInMs;
    times_.Intro = working.IntMs;
    times_.Outro = working.OutMs;
    times_.FadeOut = working.FOuMs;
    times_.NowyKoniec = working.NwKMs;
    initial_ = times_;
    length_ = working.TotMs;
}

void PlainCueTimes::RestoreInitial() {
    times_ = initial_;
}

void PlainCueTimes::ClearTimes() {
    times_.NowyPoczatek = 0;
    times_.FadeIn = 0;
    times_.Intro = 0;
    times_.Outro = length_;
    times_.FadeOut = length_;
    times_.NowyKoniec = length_;
}

void PlainCueTimes::IntroOutroToNewStartEnd() {
    times_.Intro = times_.NowyPoczatek;
    times_.Outro = times_.NowyKoniec;
}

void PlainCueTimes::SetIntroSeconds(int32_t v) {
    times_.Intro = addSeconds(times_.NowyPoczatek, v);
}

void PlainCueTimes::SetOutroSeconds(int32_t v) {
    times_.Outro = addSeconds(times_.NowyKoniec, -static_cast<int64_t>(v));
}

}  // namespace editors
