#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace pagewright {

// A control that holds others and knows the order Tab visits them in.
class TContainer : public QFrame {
    Q_OBJECT

public:
    explicit TContainer(QWidget* parent = nullptr);

    QList<QWidget*> TabOrder() const;
    void SetTabOrder(const QList<QWidget*>& order);

private:
    QList<QPointer<QWidget>> tabOrder_;
};

// A flat area that holds controls: no bevel, no border.
class TPanel : public TContainer {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);
};

} // namespace pagewright
