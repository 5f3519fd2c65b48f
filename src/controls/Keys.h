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

} // namespace pagewright
