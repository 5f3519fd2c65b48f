/*
 * Stores a container's tab order as guarded pointers, so a widget destroyed since SetTabOrder is
 * left out of TabOrder instead of dangling; neither method changes Qt's own focus chain.
 */
#include "controls/Panel.h"

namespace pagewright {

TContainer::TContainer(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
}

QList<QWidget*> TContainer::TabOrder() const {
    QList<QWidget*> order;
    for (const QPointer<QWidget>& widget : tabOrder_) {
        if (widget) {
            order.append(widget);
        }
    }
    return order;
}

void TContainer::SetTabOrder(const QList<QWidget*>& order) {
    tabOrder_.clear();
    for (QWidget* widget : order) {
        tabOrder_.append(widget);
    }
}

TPanel::TPanel(QWidget* parent) : TContainer(parent) {}

} // namespace pagewright
