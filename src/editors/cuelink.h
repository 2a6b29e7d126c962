// What the description dialog asks of the cue editor on its "Czasy" page. The dialog owns the
// form and the "Opisy" page; the cue editor owns the cue state, the three views, the preview
// and the time labels. The dialog talks to the editor only through this interface, so either
// side can be tested with a stand-in for the other.
#pragma once

#include <cstdint>

class QLineEdit;
class QWidget;

namespace descriptions {
struct SygnalType;
}

namespace editors {

// The six cue points the editor places, in ms from the start of the recording.
struct CueTimes {
    int32_t NowyPoczatek = 0;
    int32_t FadeIn = 0;
    int32_t Intro = 0;
    int32_t Outro = 0;
    int32_t FadeOut = 0;
    int32_t NowyKoniec = 0;
};

class CueEditorLink {
public:
    virtual ~CueEditorLink() = default;

    // The widget that fills the "Czasy" page (the dialog puts it on the page).
    virtual QWidget* Page() = 0;

    // The "Intro:" and "Outro:" fields of the "Opisy" page, which the label timer writes.
    virtual void AttachIntroOutroFields(QLineEdit* intro, QLineEdit* outro) = 0;

    // Opening, step 6: ResetCueState, the recording's file name, LoadCueState from the working
    // description's cue times, the whole view scaled to fit, start and end views at scale 1.
    // working is the record the dialog has just loaded: its TotMs is the recording's length.
    virtual void OpenRecording(const descriptions::SygnalType& working) = 0;

    // The cue state becomes its initial copy again (filling the "Opisy" page, step 5).
    virtual void RestoreInitial() = 0;

    // LayoutViews and a repaint of the three views.
    virtual void LayoutAndRepaint() = 0;

    // The cue points as they stand (accepting, step 6).
    virtual CueTimes Times() const = 0;

    // "Czyść" on "Czasy": new start, fade-in and intro 0; outro, fade-out and new end the
    // recording's length. The caller lays out and repaints.
    virtual void ClearTimes() = 0;

    // "Czyść" on "Opisy": Intro becomes NowyPoczatek and Outro NowyKoniec.
    virtual void IntroOutroToNewStartEnd() = 0;

    // IntroEditExit / OutroEditExit with the whole seconds typed: Intro = v*1000 + NowyPoczatek,
    // Outro = NowyKoniec - v*1000, and the remembered seconds become v. No clamp, no repaint.
    virtual void SetIntroSeconds(int32_t v) = 0;
    virtual void SetOutroSeconds(int32_t v) = 0;

    // FormShow: lay out the views, then start the label timer.
    virtual void Shown() = 0;
    // TabSheet1Show: the "Czasy" page became the active page.
    virtual void PageShown() = 0;
    // FormClose, whichever way the dialog closes: the preview stops, the channel closes its
    // file, the label timer stops. Never leaves a sound playing or a timer running.
    virtual void Closing() = 0;
};

}  // namespace editors
