#pragma once

#include "controls/Control.h"

#include <QLineEdit>

namespace pagewright {

// A one-line text input. It never holds a line break: one typed, pasted or set becomes a space.
class TEdit : public TControl<QLineEdit> {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    // A set to the text already there changes nothing and raises no OnChange.
    void SetText(const QString& text);

    // The most characters the input holds, however they come in; 0 for no limit. Characters are
    // counted as TypedText.h says: a surrogate pair counts as one, and none is cut in half.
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
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Gate;

    // Makes a change that Qt is about to make to the text keep the rules: what it puts in, on one
    // line and cut to the room the rest leaves.
    void Admit(QString& text, int& cursor) const;
    // How many characters may still go in, in place of the selection.
    qsizetype Room() const;
    void TextChanged(const QString& text);

    int maxLength_ = 0;
    bool autoSelect_ = false;
    bool hideSelection_ = true;
    // The text as Qt last reported it: what every change starts from.
    QString text_;
};

} // namespace pagewright
