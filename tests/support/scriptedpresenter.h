// A services::DialogPresenter for tests: answers from a script and records every box it was
// shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "services/dialogs.h"

namespace testsupport {

using services::DecisionAnswer;
using services::DecisionButtons;
using services::MessageAnswer;
using services::TextAnswer;
using services::TextButton;

enum class BoxKind { Error, Info, Decision, Text };

// One box as the presenter was asked to show it.
struct ShownBox {
    BoxKind Kind = BoxKind::Error;
    std::string Line1;        // error/info/decision line 1; the prompt of the input box
    std::string Line2;        // error/info/decision line 2
    DecisionButtons Buttons;  // decision box only
    int MaxLength = 0;        // input box only
    bool Masked = false;      // input box only
    std::string Prefill;      // input box only
};

// Answers are taken in order. An error or information box takes the next answer only when
// one of its own kind stands first in the queue, and is otherwise dismissed with "Opuść".
// A decision or input box needs a scripted answer of its kind at the front; otherwise the
// presenter throws std::logic_error (the test forgot a step or the code asked something
// unexpected). Answering with a button the box does not show also throws.
class ScriptedPresenter : public services::DialogPresenter {
public:
    // Installs itself on construction and restores the previous presenter on destruction.
    ScriptedPresenter();
    ~ScriptedPresenter() override;
    ScriptedPresenter(const ScriptedPresenter&) = delete;
    ScriptedPresenter& operator=(const ScriptedPresenter&) = delete;

    void answerError(MessageAnswer answer);
    void answerInfo(MessageAnswer answer);
    void answerDecision(DecisionAnswer answer);
    void answerText(TextButton button, const std::string& text = {});

    const std::vector<ShownBox>& shown() const { return shown_; }
    const ShownBox& last() const;  // throws std::logic_error when nothing was shown
    std::size_t pendingAnswers() const { return script_.size(); }
    void clear();  // forgets the record and the remaining script

    MessageAnswer error(const std::string& line1, const std::string& line2) override;
    MessageAnswer info(const std::string& line1, const std::string& line2) override;
    DecisionAnswer decision(const std::string& line1, const std::string& line2,
                            const DecisionButtons& buttons) override;
    TextAnswer text(const std::string& prompt, int maxLength, bool masked,
                    const std::string& prefill) override;

private:
    // An error or information box: recorded, answered from the script when its kind leads.
    MessageAnswer message(BoxKind kind, const std::string& line1, const std::string& line2);

    struct Step {
        BoxKind Kind = BoxKind::Error;
        MessageAnswer Message = MessageAnswer::Dismiss;
        DecisionAnswer Decision = DecisionAnswer::CloseBox;
        TextAnswer Text;
    };
    // The scripted step at the front, which must be of this kind; throws otherwise.
    Step nextStep(BoxKind kind, const char* unscripted);

    std::deque<Step> script_;
    std::vector<ShownBox> shown_;
    services::DialogPresenter* previous_ = nullptr;
};

}  // namespace testsupport
