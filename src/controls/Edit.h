#pragma once

#include "controls/Control.h"

#include <QLineEdit>

namespace pagewright {

// A one-line text input.
class TEdit : public TControl<QLineEdit> {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    // A set to the text already there changes nothing and raises no OnChange.
    void SetText(const QString& text);

    // The most characters the user can type; 0 for no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);

    // Whether the whole text is selected when the input gets the focus other than by a click.
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }

    // Whether the selection goes when the input loses the focus.
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide) { hideSelection_ = hide; }

signals:
    // Its text changed, by the user or by the program.
    void OnChange();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int maxLength_ = 0;
    bool autoSelect_ = false;
    bool hideSelection_ = true;
};

} // namespace pagewright
