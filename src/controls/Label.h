#pragma once

#include "controls/Control.h"

#include <QLabel>

namespace pagewright {

// A line of text, or a wrapped paragraph. By default it fits its box to its text (a wrapping
// label keeps its width and takes the height it needs); a label in a fixed box keeps its size.
class TLabel : public TControl<QLabel> {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool wrap);

    // Centres the text horizontally in the label's box.
    void SetCentered(bool centered);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToText();

    bool autoSize_ = true;
};

} // namespace pagewright
