#pragma once

#include "controls/Control.h"

#include <QChar>
#include <QPushButton>

namespace pagewright {

// A push button. An "&" in its caption marks the access key; the window's keyboard rules
// (TForm) press it, so Qt's own shortcut for it is left out.
class TButton : public TControl<QPushButton> {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

    // The access key of the caption, upper case; a null QChar when it has none.
    QChar AccessKey() const;

    // A default button is pressed by Enter on its page (see TForm).
    bool Default() const { return isDefault(); }
    void SetDefault(bool isDefault) { setDefault(isDefault); }

    // Presses the button as the user would; nothing happens while it is disabled.
    void Click() { click(); }

signals:
    void OnClick();
};

// A button with a glyph beside its caption: a normal image, and a grey one while disabled.
class TBitBtn : public TButton {
    Q_OBJECT

public:
    enum class Kind { Custom, OK, Retry, Abort };

    explicit TBitBtn(QWidget* parent = nullptr);

    Kind GlyphKind() const { return kind_; }
    void SetKind(Kind kind);

private:
    Kind kind_ = Kind::Custom;
};

} // namespace pagewright
