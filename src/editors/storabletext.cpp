// What the description dialog's fields let the operator type; see storabletext.h.
#include "editors/storabletext.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "drawkit/qtext.h"
#include "services/texthelpers.h"

namespace editors {

namespace {

// A character the description can keep: it has a Windows-1250 byte, is no control
// character, and that byte comes back unchanged through the Mazovia code page (the bytes of
// the Mazovia letters are punctuation in Windows-1250: "’" would come back as "ł").
bool storable(QChar ch) {
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return false;
    const QString one(ch);
    if (!drawkit::representableInWin1250(one)) return false;
    const std::string byte = drawkit::fromQString(one);
    return services::MazoviaToWin1250(services::Win1250ToMazovia(byte)) == byte;
}

int unstorableCount(const QString& text) {
    int n = 0;
    for (const QChar ch : text) n += storable(ch) ? 0 : 1;
    return n;
}

// The ASCII form a typographic quote or dash is stored as (as sonvera-tool's set stores it),
// or a null character.
QChar asciiForm(QChar ch) {
    switch (ch.unicode()) {
        case 0x201A:  // ‚
        case 0x2018:  // ‘
        case 0x2019:  // ’
            return QLatin1Char('\'');
        case 0x201E:  // „
        case 0x201C:  // “
        case 0x201D:  // ”
            return QLatin1Char('"');
        case 0x2013:  // –
        case 0x2014:  // —
            return QLatin1Char('-');
        default:
            return {};
    }
}

// Set while the dialog fills its fields from a file.
bool fillingFields = false;

}  // namespace

StorableTextValidator::StorableTextValidator(QLineEdit* edit, const QComboBox* combo)
    : QValidator(edit), combo_(combo) {
    // The line edit has already taken the candidate text when it asks, so the last text it
    // showed is kept here.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { shown_ = text; });
}

StorableTextValidator::Filling::Filling() {
    fillingFields = true;
}

StorableTextValidator::Filling::~Filling() {
    fillingFields = false;
}

QValidator::State StorableTextValidator::validate(QString& input, int& pos) const {
    // A filled text, or an item picked from the list, is shown as it stands.
    if (fillingFields || (combo_ != nullptr &&
                          combo_->findText(input, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0))
        return Acceptable;
    for (QChar& ch : input) {
        if (const QChar a = asciiForm(ch); !a.isNull()) ch = a;
    }
    if (unstorableCount(input) <= unstorableCount(shown_)) return Acceptable;
    // What is new is what lies between the text's unchanged start and end.
    qsizetype head = 0;
    while (head < input.size() && head < shown_.size() && input[head] == shown_[head]) ++head;
    qsizetype tail = 0;
    while (tail < input.size() - head && tail < shown_.size() - head &&
           input[input.size() - 1 - tail] == shown_[shown_.size() - 1 - tail])
        ++tail;
    QChar refused;
    QString kept = input.left(head);
    for (qsizetype i = head; i < input.size() - tail; ++i) {
        if (storable(input[i])) {
            kept += input[i];
        } else {
            if (refused.isNull()) refused = input[i];
            if (i < pos) --pos;
        }
    }
    kept += input.right(tail);
    input = kept;
    pos = std::clamp(pos, 0, static_cast<int>(input.size()));
    if (onRefused && !refused.isNull()) onRefused(refused);
    return input == shown_ ? Invalid : Acceptable;
}

}  // namespace editors
