#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace pagewright {

// What every control of the window offers on top of its Qt widget: enabled state, font colour
// and a hint that shows as a tooltip only when asked to and is always there for screen readers.
template <class Widget> class TControl : public Widget {
public:
    using Widget::Widget;

    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }

    QColor FontColor() const {
        return this->palette().color(QPalette::Active, this->foregroundRole());
    }
    void SetFontColor(const QColor& color) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Active, this->foregroundRole(), color);
        palette.setColor(QPalette::Inactive, this->foregroundRole(), color);
        this->setPalette(palette);
    }

    QString Hint() const { return hint_; }
    void SetHint(const QString& hint) {
        hint_ = hint;
        ApplyHint();
    }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) {
        showHint_ = show;
        ApplyHint();
    }

private:
    // A hint shown or not, a screen reader tells it after the control's name.
    void ApplyHint() {
        this->setToolTip(showHint_ ? hint_ : QString());
        this->setAccessibleDescription(hint_);
    }

    QString hint_;
    bool showHint_ = false;
};

} // namespace pagewright
