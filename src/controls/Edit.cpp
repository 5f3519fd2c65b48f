#include "controls/Edit.h"

#include "controls/TypedText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace pagewright {

namespace {

// The start of `text` that `room` characters hold, cut between the characters the user sees.
QString Leading(QStringView text, qsizetype room) {
    QString leading;
    for (const QStringView character : Clusters(text)) {
        const qsizetype cost = CharacterCount(character);
        if (cost > room) {
            break;
        }
        leading += character;
        room -= cost;
    }
    return leading;
}

// Whether `text` holds what one line may not: a line break or a character left out.
bool NeedsMending(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return IsLineBreak(c) || IsLeftOut(c); });
}

} // namespace

// Qt asks it about every change of the text before making it, whatever its source: keys, input
// methods, a paste by key, menu or middle button, a drop, and the program's setText. Qt's own
// length limit counts UTF-16 units and would cut a pair in half, so the input has none of Qt's.
class TEdit::Gate : public QValidator {
public:
    explicit Gate(TEdit* edit) : QValidator(edit), edit_(edit) {}

    State validate(QString& text, int& cursor) const override {
        edit_->Admit(text, cursor);
        return Acceptable;
    }

private:
    const TEdit* edit_;
};

TEdit::TEdit(QWidget* parent) : TControl<QLineEdit>(parent) {
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new Gate(this));
    connect(this, &QLineEdit::textChanged, this, &TEdit::TextChanged);
}

void TEdit::SetText(const QString& text) {
    if (text != this->text()) {
        setText(text);
    }
}

void TEdit::SetMaxLength(int length) {
    maxLength_ = length;
    if (length > 0 && CharacterCount(text()) > length) {
        setText(Leading(text(), length));
    }
}

void TEdit::Admit(QString& text, int& cursor) const {
    if (!NeedsMending(text) && (maxLength_ <= 0 || CharacterCount(text) <= maxLength_)) {
        return;
    }
    // The text before keeps the rules, so what breaks them is what the change put in: what lies
    // between the start and the end the two texts share. Where characters repeat at the seam, Qt's
    // cursor, which it leaves right after what it put in, tells where that ends.
    const QString& before = text_;
    const qsizetype shared = std::min(before.size(), text.size());
    qsizetype tail = 0;
    while (tail < shared && before[before.size() - 1 - tail] == text[text.size() - 1 - tail]) {
        ++tail;
    }
    tail = std::min<qsizetype>(tail, text.size() - cursor);
    qsizetype head = 0;
    while (head < shared - tail && before[head] == text[head]) {
        ++head;
    }
    // A pair that the two texts share only half of is part of what was put in.
    if (head > 0 && head < text.size() && text[head].isLowSurrogate()) {
        --head;
    }
    if (tail > 0 && text[text.size() - tail].isLowSurrogate()) {
        --tail;
    }
    const QStringView start = QStringView(text).first(head);
    const QStringView end = QStringView(text).last(tail);
    QString put = OneLine(QStringView(text).sliced(head, text.size() - head - tail));
    if (maxLength_ > 0) {
        const qsizetype room = maxLength_ - CharacterCount(start) - CharacterCount(end);
        put = Leading(put, std::max<qsizetype>(room, 0));
    }
    const qsizetype newCursor = head + put.size();
    text = start.toString().append(put).append(end);
    cursor = static_cast<int>(newCursor);
}

qsizetype TEdit::Room() const {
    if (maxLength_ <= 0) {
        return std::numeric_limits<qsizetype>::max();
    }
    return maxLength_ - CharacterCount(text()) + CharacterCount(selectedText());
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    // A character with no room left is refused before Qt puts it in: taken out again by the gate,
    // it would cost the undo history, which a change the gate alters starts afresh.
    if (TypesText(event) && !isReadOnly() && CharacterCount(event->text()) > Room()) {
        event->accept();
        return;
    }
    TControl<QLineEdit>::keyPressEvent(event);
}

void TEdit::TextChanged(const QString& text) {
    // A change the gate took back whole (a paste into a full input) still reports the text.
    if (text == text_) {
        return;
    }
    text_ = text;
    emit OnChange();
}

void TEdit::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Qt itself selects the text on Tab; hand it a neutral reason and decide here instead.
    QFocusEvent neutral(QEvent::FocusIn, Qt::OtherFocusReason);
    TControl<QLineEdit>::focusInEvent(&neutral);
    // The window becoming active again gives back the focus the input had; that is no move
    // into it.
    if (autoSelect_ && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::ActiveWindowFocusReason) {
        selectAll();
    }
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    // Qt drops the selection on leaving; an input that shows it while unfocused puts it back.
    const bool keep = !hideSelection_ && hasSelectedText();
    const int start = selectionStart();
    const int length = selectionLength();
    const bool backwards = cursorPosition() == start;
    TControl<QLineEdit>::focusOutEvent(event);
    if (keep && !hasSelectedText()) {
        if (backwards) {
            setSelection(start + length, -length);
        } else {
            setSelection(start, length);
        }
    }
}

} // namespace pagewright
