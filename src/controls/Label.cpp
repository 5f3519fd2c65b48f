/*
 * Keeps a label's box fitted to its text: a new caption, wrap mode, auto-size setting or font ends
 * in FitToText, which leaves the box alone while auto-sizing is off.
 */
#include "controls/Label.h"

#include <QEvent>

namespace pagewright {

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent) {
    // Captions are shown as typed, never read as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption) {
    // Setting the same caption again does not refit a box resized since.
    if (caption == text()) {
        return;
    }
    setText(caption);
    FitToText();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitToText();
}

void TLabel::SetWordWrap(bool wrap) {
    setWordWrap(wrap);
    FitToText();
}

void TLabel::SetCentered(bool centered) {
    setAlignment((centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
}

void TLabel::changeEvent(QEvent* event) {
    // QLabel takes in the new font first, so the fit below measures with it.
    TControl<QLabel>::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FitToText();
    }
}

void TLabel::FitToText() {
    if (!autoSize_) {
        return;
    }
    if (wordWrap()) {
        resize(width(), heightForWidth(width()));
    } else {
        resize(sizeHint());
    }
}

} // namespace pagewright
