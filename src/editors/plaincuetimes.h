// A cue editor with no views: it keeps the six cue times of the working description and
// shows an empty "Czasy" page. The description dialog uses it until a real editor is put in,
// so accepting, "Czyść" and "Początkowe" already work on the times, and the dialog's tests
// need no waveform, no timer and no sound.
#pragma once

#include <QPointer>
#include <QWidget>

#include "editors/cuelink.h"

namespace editors {

class PlainCueTimes : public CueEditorLink {
public:
    PlainCueTimes();
    ~PlainCueTimes() override;
    PlainCueTimes(const PlainCueTimes&) = delete;
    PlainCueTimes& operator=(const PlainCueTimes&) = delete;

    QWidget* Page() override;
    void AttachIntroOutroFields(QLineEdit* intro, QLineEdit* outro) override;
    void OpenRecording(const descriptions::SygnalType& working) override;
    void RestoreInitial() override;
    void LayoutAndRepaint() override {}
    CueTimes Times() const override { return times_; }
    void ClearTimes() override;
    void IntroOutroToNewStartEnd() override;
    void SetIntroSeconds(int32_t v) override;
    void SetOutroSeconds(int32_t v) override;
    void Shown() override {}
    void PageShown() override {}
    void Closing() override {}

    // The recording's length (TotMs at opening), what "Czyść" on "Czasy" gives the end times.
    int32_t Length() const { return length_; }
    // The times as they stood after OpenRecording.
    CueTimes Initial() const { return initial_; }
    // Sets the six times as an editor on the page would (tests use it).
    void SetTimes(const CueTimes& times) { times_ = times; }

private:
    QPointer<QWidget> page_;  // owned by the page control once the dialog has placed it
    CueTimes times_;
    CueTimes initial_;
    int32_t length_ = 0;
};

}  // namespace editors
