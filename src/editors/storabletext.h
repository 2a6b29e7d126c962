// The validator of the description dialog's text fields and lists: what the operator types
// or pastes is kept only where the description can store it.
#pragma once

#include <QString>
#include <QValidator>
#include <functional>

class QComboBox;
class QLineEdit;

namespace editors {

// Typing and pasting: typographic quotes and dashes become their ASCII forms; any other
// character the description cannot keep is taken out of what was typed or pasted (the rest
// stays) and reported through onRefused. A text read from a file that already holds one
// stays editable: only new ones are refused.
class StorableTextValidator : public QValidator {
public:
    // For the line edit of a combo box, combo is the box: an item picked from its list is
    // taken as it stands.
    explicit StorableTextValidator(QLineEdit* edit, const QComboBox* combo = nullptr);
    std::function<void(QChar)> onRefused;

    State validate(QString& input, int& pos) const override;

    // While one lives, the dialog fills its fields from a file: their texts are taken as they
    // stand.
    class Filling {
    public:
        Filling();
        ~Filling();
        Filling(const Filling&) = delete;
        Filling& operator=(const Filling&) = delete;
    };

private:
    QString shown_;
    const QComboBox* combo_;
};

}  // namespace editors
