#pragma once

#include <QComboBox>

namespace pagewright {

// A drop-down list to pick from. The wheel turns it only while it has the focus: a wheel
// passing over it must not pick another filter or volume, and with it another directory.
class TPickList : public QComboBox {
    Q_OBJECT

public:
    explicit TPickList(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace pagewright
