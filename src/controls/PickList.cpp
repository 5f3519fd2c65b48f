/*
 * Stops the wheel from giving the box focus, and leaves an unfocused box's wheel events to its
 * parent.
 */
#include "controls/PickList.h"

#include <QWheelEvent>

namespace pagewright {

TPickList::TPickList(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void TPickList::wheelEvent(QWheelEvent* event) {
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
    } else {
        event->ignore();
    }
}

} // namespace pagewright
