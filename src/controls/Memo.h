#pragma once

#include "controls/Control.h"

#include <QPlainTextEdit>

namespace pagewright {

// A multi-line text input whose text has CR LF line breaks. Lines wrap at its width, it has no
// scroll bars (the text scrolls as the caret moves), Enter starts a new line and Tab leaves it.
class TMemo : public TControl<QPlainTextEdit> {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);

    // The text with every line break as CR LF; lines wrapped at the width are not breaks.
    QString Text() const;
    // Takes CR LF, LF or CR line breaks. A set to the text already there raises no OnChange.
    void SetText(const QString& text);

    // The most characters the user can type, each line break counting as two; 0 for no limit.
    // Characters are counted as TypedText.h says: a surrogate pair counts as one, and none is cut
    // in half.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = length; }

    // The length of Text(): characters, with each line break counting as two.
    qsizetype Length() const;

signals:
    // Its text changed, by the user or by the program.
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // How much of `text` fits in place of the current selection.
    QString Fitting(const QString& text) const;
    void TextMayHaveChanged();

    int maxLength_ = 0;
    QString lastText_;
};

// Line breaks of any kind (CR LF, LF, CR, NEL, a separator) as CR LF, and the control characters
// that TypedText.h's IsLeftOut names left out.
QString WithCrLf(const QString& text);

} // namespace pagewright
