#include "controls/Edit.h"

#include <QFocusEvent>
#include <limits>

namespace pagewright {

TEdit::TEdit(QWidget* parent) : TControl<QLineEdit>(parent) {
    SetMaxLength(0);
    connect(this, &QLineEdit::textChanged, this, &TEdit::OnChange);
}

void TEdit::SetText(const QString& text) {
    if (text != this->text()) {
        setText(text);
    }
}

void TEdit::SetMaxLength(int length) {
    maxLength_ = length;
    setMaxLength(length > 0 ? length : std::numeric_limits<int>::max());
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
