#pragma once

#include <QKeyEvent>

namespace pagewright {

// Return and the keypad's Enter are one key to the user.
inline bool IsEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The modifiers the user held: the keypad flag only tells where a key sits.
inline Qt::KeyboardModifiers HeldModifiers(const QKeyEvent* event) {
    return event->modifiers() & ~Qt::KeypadModifier;
}

// The access key a key stands for: a letter or digit in upper case, else the text it types.
inline QChar AccessKeyOf(const QKeyEvent* event) {
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return QChar(key);
    }
    return event->text().isEmpty() ? QChar() : event->text()[0].toUpper();
}

// Alt with a key, Shift held or not: a button's access key pressed from anywhere in the window.
inline bool IsAccessChord(const QKeyEvent* event) {
    return (HeldModifiers(event) & ~Qt::ShiftModifier) == Qt::AltModifier;
}

} // namespace pagewright
