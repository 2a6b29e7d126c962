// Scripted dialog answers for tests.
#include "services/scriptedpresenter.h"

#include <stdexcept>

namespace services {

namespace {

// A scripted decision is only valid when its button is on the box; CloseBox is accepted whatever
// buttons are set.
bool isShown(DecisionAnswer answer, const DecisionButtons& buttons) {
    switch (answer) {
        case DecisionAnswer::CloseBox:
            return true;
        case DecisionAnswer::YesAll:
            return buttons.YesAll;
        case DecisionAnswer::Yes:
            return buttons.Yes;
        case DecisionAnswer::No:
            return buttons.No;
        case DecisionAnswer::Cancel:
            return buttons.Cancel;
    }
    // Reached only by a value outside the enum's named ones, which counts as not shown.
    return false;
}

}  // namespace

// Installs this presenter through setDialogPresenter and keeps the one it replaced, which the
// destructor puts back; nested presenters must therefore be destroyed in reverse order of
// construction.
ScriptedPresenter::ScriptedPresenter() : previous_(setDialogPresenter(this)) {}

ScriptedPresenter::~ScriptedPresenter() {
    setDialogPresenter(previous_);
}

// Each answer* call queues one step in call order; a box takes the front step only when the step's
// kind matches the box.
void ScriptedPresenter::answerError(MessageAnswer answer) {
    Step step;
    step.Kind = BoxKind::Error;
    step.Message = answer;
    script_.push_back(step);
}

void ScriptedPresenter::answerInfo(MessageAnswer answer) {
    Step step;
    step.Kind = BoxKind::Info;
    step.Message = answer;
    script_.push_back(step);
}

void ScriptedPresenter::answerDecision(DecisionAnswer answer) {
    Step step;
    step.Kind = BoxKind::Decision;
    step.Decision = answer;
    script_.push_back(step);
}

void ScriptedPresenter::answerText(TextButton button, const std::string& text) {
    Step step;
    step.Kind = BoxKind::Text;
    step.Text = TextAnswer{button, text};
    script_.push_back(step);
}

// Throws logic_error when no box has been shown since construction or the last clear().
const ShownBox& ScriptedPresenter::last() const {
    if (shown_.empty()) throw std::logic_error("ScriptedPresenter: no box was shown");
    return shown_.back();
}

// Empties both the script and the record of shown boxes; the presenter stays installed.
void ScriptedPresenter::clear() {
    script_.clear();
    shown_.clear();
}

// The box is recorded before the script is read, so last() sees it even when the answer is
// unscripted. An error or info box with no matching front step answers Dismiss and leaves that
// step queued for a later box.
MessageAnswer ScriptedPresenter::error(const std::string& line1, const std::string& line2) {
    ShownBox box;
    box.Kind = BoxKind::Error;
    box.Line1 = line1;
    box.Line2 = line2;
    shown_.push_back(box);
    if (script_.empty() || script_.front().Kind != BoxKind::Error) return MessageAnswer::Dismiss;
    const MessageAnswer answer = script_.front().Message;
    script_.pop_front();
    return answer;
}

MessageAnswer ScriptedPresenter::info(const std::string& line1, const std::string& line2) {
    ShownBox box;
    box.Kind = BoxKind::Info;
    box.Line1 = line1;
    box.Line2 = line2;
    shown_.push_back(box);
    if (script_.empty() || script_.front().Kind != BoxKind::Info) return MessageAnswer::Dismiss;
    const MessageAnswer answer = script_.front().Message;
    script_.pop_front();
    return answer;
}

DecisionAnswer ScriptedPresenter::decision(const std::string& line1, const std::string& line2,
                                           const DecisionButtons& buttons) {
    ShownBox box;
    box.Kind = BoxKind::Decision;
    box.Line1 = line1;
    box.Line2 = line2;
    box.Buttons = buttons;
    shown_.push_back(box);
    // Unlike error and info boxes, a decision must be scripted: a missing or mismatched step
    // throws.
    if (script_.empty() || script_.front().Kind != BoxKind::Decision) {
        throw std::logic_error("ScriptedPresenter: unscripted decision box");
    }
    const DecisionAnswer answer = script_.front().Decision;
    script_.pop_front();
    // The step is already consumed when this throws.
    if (!isShown(answer, buttons)) {
        throw std::logic_error("ScriptedPresenter: scripted button is not shown");
    }
    return answer;
}

TextAnswer ScriptedPresenter::text(const std::string& prompt, int maxLength, bool masked,
                                   const std::string& prefill) {
    ShownBox box;
    box.Kind = BoxKind::Text;
    box.Line1 = prompt;
    box.MaxLength = maxLength;
    box.Masked = masked;
    box.Prefill = prefill;
    shown_.push_back(box);
    if (script_.empty() || script_.front().Kind != BoxKind::Text) {
        throw std::logic_error("ScriptedPresenter: unscripted input box");
    }
    // Returned as scripted; maxLength and masked are recorded but not checked against the text.
    TextAnswer answer = script_.front().Text;
    script_.pop_front();
    return answer;
}

}  // namespace services
