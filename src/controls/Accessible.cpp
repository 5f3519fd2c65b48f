#include "controls/Accessible.h"

#include "controls/Form.h"
#include "controls/Panel.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

namespace pagewright {

namespace {

// A drop-down list to pick from, as Qt's own drop-down lists are seen, but named by its
// accessible name where it has one: on Linux Qt names them by the entry they show.
class SelectorAccessible : public QAccessibleWidget {
public:
    explicit SelectorAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            if (!Combo()->accessibleName().isEmpty()) {
                return Combo()->accessibleName();
            }
            return Combo()->currentText();
        case QAccessible::Value:
            return Combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The list that drops down is its one child.
    int childCount() const override { return Combo()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && Combo()->view() != nullptr
                   ? QAccessible::queryAccessibleInterface(Combo()->view())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == Combo()->view() ? 0 : -1;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool open = Combo()->view() != nullptr && Combo()->view()->isVisible();
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            return;
        }
        if (Combo()->view() != nullptr && Combo()->view()->isVisible()) {
            Combo()->hidePopup();
        } else {
            Combo()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* Create(const QString& className, QObject* object) {
    if (className == QLatin1String(TForm::staticMetaObject.className()) && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    // Qt would give pages and bars the role of a frame, which reads as another window.
    if (className == QLatin1String(TContainer::staticMetaObject.className()) &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Pane);
    }
    if (className == QLatin1String("QComboBox")) {
        auto* combo = qobject_cast<QComboBox*>(object);
        if (combo != nullptr && !combo->isEditable()) {
            return new SelectorAccessible(combo);
        }
    }
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = (QAccessible::installFactory(Create), true);
    Q_UNUSED(installed);
}

} // namespace pagewright
