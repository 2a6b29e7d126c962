// Scripted dialog answers for tests.
#include "scriptedpresenter.h"

#include <stdexcept>

namespace testsupport {

namespace {

// CloseBox is always accepted, and every other answer needs its button flag. The final false
// covers values outside the enum.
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
    return false;
}

}  // namespace

// setDialogPresenter returns the presenter it replaces, and the destructor puts it back. Nested
// presenters must therefore be destroyed in reverse order of creation.
ScriptedPresenter::ScriptedPresenter() : previous_(services::setDialogPresenter(this)) {}

ScriptedPresenter::~ScriptedPresenter() {
    services::setDialogPresenter(previous_);
}

// Each answer* call appends to the back of the script, and the boxes consume answers from the
// front, in the order they were scripted.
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

const ShownBox& ScriptedPresenter::last() const {
    if (shown_.empty()) throw std::logic_error("ScriptedPresenter: no box was shown");
    return shown_.back();
}

void ScriptedPresenter::clear() {
    script_.clear();
    shown_.clear();
}

MessageAnswer ScriptedPresenter::error(const std::string& line1, const std::string& line2) {
    return message(BoxKind::Error, line1, line2);
}

MessageAnswer ScriptedPresenter::info(const std::string& line1, const std::string& line2) {
    return message(BoxKind::Info, line1, line2);
}

// The box is recorded before the script is consulted. A front step of another kind is left in
// place, so an unexpected error box is dismissed without using up a scripted decision behind it.
MessageAnswer ScriptedPresenter::message(BoxKind kind, const std::string& line1,
                                         const std::string& line2) {
    ShownBox box;
    box.Kind = kind;
    box.Line1 = line1;
    box.Line2 = line2;
    shown_.push_back(box);
    if (script_.empty() || script_.front().Kind != kind) return MessageAnswer::Dismiss;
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
    // The box is recorded before nextStep can throw, so shown() still lists the decision that had
    // no answer.
    shown_.push_back(box);
    const DecisionAnswer answer =
        nextStep(BoxKind::Decision, "ScriptedPresenter: unscripted decision box").Decision;
    // The step is already removed when this check runs. For example, scripting Yes for a box whose
    // buttons have Yes false throws here.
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
    // Unlike a decision, an input box's scripted button is not checked against what the box
    // offers.
    return nextStep(BoxKind::Text, "ScriptedPresenter: unscripted input box").Text;
}

ScriptedPresenter::Step ScriptedPresenter::nextStep(BoxKind kind, const char* unscripted) {
    if (script_.empty() || script_.front().Kind != kind) throw std::logic_error(unscripted);
    // The step is copied out before pop_front, which destroys the front element.
    Step step = script_.front();
    script_.pop_front();
    return step;
}

}  // namespace testsupport
