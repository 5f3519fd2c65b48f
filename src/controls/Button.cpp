/*
 * Keeps a caption's "&" key out of Qt's shortcut system yet readable through AccessKey(), and
 * gives the glyph variant its icon by kind.
 */
#include "controls/Button.h"

#include "controls/Images.h"

#include <QKeySequence>

namespace pagewright {

namespace {
constexpr int GlyphSize = 16;
}

TButton::TButton(QWidget* parent) : TControl<QPushButton>(parent) {
    // In a dialog Qt turns this on by itself, and Enter would press whichever button has the
    // focus.
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, &TButton::OnClick);
}

// setText() sets the shortcut anew from the caption, so clearing it has to come second.
void TButton::SetCaption(const QString& caption) {
    setText(caption);
    // Qt would register its own Alt shortcut for the "&" key; TForm's rule presses the button.
    setShortcut(QKeySequence());
}

// "Save && E&xit" gives X: the pair is stepped over whole, so its second "&" cannot mark the
// space.
QChar TButton::AccessKey() const {
    const QString caption = text();
    // Stopping one short leaves a lone "&" at the end without a key.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') {
            continue;
        }
        if (caption[i + 1] != u'&') {
            return caption[i + 1].toUpper();
        }
        ++i; // "&&" is a literal ampersand
    }
    return {};
}

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) {
    setIconSize(QSize(GlyphSize, GlyphSize));
}

void TBitBtn::SetKind(Kind kind) {
    kind_ = kind;
    switch (kind) {
    case Kind::OK:
        setIcon(GlyphIcon(QStringLiteral("ok"), GlyphSize));
        break;
    case Kind::Retry:
        setIcon(GlyphIcon(QStringLiteral("retry"), GlyphSize));
        break;
    case Kind::Abort:
        setIcon(GlyphIcon(QStringLiteral("abort"), GlyphSize));
        break;
    case Kind::Custom:
        // A null icon removes the glyph of an earlier kind.
        setIcon(QIcon());
        break;
    }
}

} // namespace pagewright
