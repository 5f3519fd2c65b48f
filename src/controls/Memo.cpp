/*
 * Gives callers the text with CR LF breaks, while Qt's document holds it as blocks, and keeps the
 * user's input within the limit. Keys, pasted text and input method commits pass through Fitting,
 * which works out the room left once the selection is replaced. SetText does not, so the program
 * may set a longer text. Changes the document reports go to TextMayHaveChanged, which compares
 * them with the last text seen before raising OnChange.
 */
#include "controls/Memo.h"

#include "controls/Keys.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pagewright {

namespace {

// What one typed or pasted text costs against the limit: a line break is CR LF, two characters.
int CostOf(const QString& text) {
    return static_cast<int>(WithCrLf(text).size());
}

// Qt's raw text and selected text hold the two separators where a newline would be, so they count
// as breaks too.
bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

} // namespace

QString WithCrLf(const QString& text) {
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!IsLineBreak(c)) {
            result += c;
            continue;
        }
        // A CR LF pair is one break, so text already in this form comes out unchanged; LF followed
        // by CR gives two.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
        result += u"\r\n";
    }
    return result;
}

TMemo::TMemo(QWidget* parent) : TControl<QPlainTextEdit>(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TMemo::TextMayHaveChanged);
}

QString TMemo::Text() const {
    // The raw text keeps every character typed (plain text would turn a no-break space into a
    // blank); blocks are separated by U+2029.
    return WithCrLf(document()->toRawText());
}

void TMemo::SetText(const QString& text) {
    const QString wanted = WithCrLf(text);
    // Both sides have CR LF breaks, so a text that differs only in its kind of break stops here
    // and keeps the caret and undo history, which setPlainText resets.
    if (wanted == Text()) {
        return;
    }
    QString plain = wanted;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(plain);
}

int TMemo::Length() const {
    return static_cast<int>(Text().size());
}

QString TMemo::Fitting(const QString& text) const {
    if (maxLength_ <= 0) {
        return text;
    }
    const int selected = CostOf(textCursor().selectedText());
    // The selection is about to be replaced, so its cost is given back: with a limit of 10, a
    // length of 8 and one line break selected, the room is 10 - (8 - 2) = 4. It is negative after
    // SetText went past the limit, and then nothing fits.
    int room = maxLength_ - (Length() - selected);
    QString fitting;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        int cost = 1;
        if (IsLineBreak(c)) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            c = u'\n';
            cost = 2;
        } else if (c.isHighSurrogate() && i + 1 < text.size()) {
            if (room < 2) {
                break;
            }
            fitting += c;
            fitting += text[++i];
            room -= 2;
            continue;
        }
        // Stops at the first character without room instead of skipping it, so the result is an
        // unbroken start of the text.
        if (cost > room) {
            break;
        }
        fitting += c;
        room -= cost;
    }
    return fitting;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    if (IsEnterKey(event) && (HeldModifiers(event) & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // Shift+Enter too starts a plain new line, not a break inside the line.
        if (Fitting(QStringLiteral("\n")).isEmpty()) {
            // Accepted although nothing is inserted, so that the key does not go on to the parent
            // widget.
            event->accept();
            return;
        }
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Arrows, Backspace and Ctrl or Alt shortcuts do not count as inserting, so they still work in
    // a full memo.
    const bool inserts = !typed.isEmpty() && typed[0].isPrint() &&
                         (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (inserts && Fitting(typed) != typed) {
        event->accept();
        return;
    }
    TControl<QPlainTextEdit>::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        return;
    }
    const QString text = Fitting(source->text());
    if (!text.isEmpty()) {
        // Without a limit Fitting returns the text as it came, so its breaks still have to be made
        // LF here.
        QString plain = WithCrLf(text);
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        textCursor().insertText(plain);
        ensureCursorVisible();
    }
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty() || maxLength_ <= 0) {
        TControl<QPlainTextEdit>::inputMethodEvent(event);
        return;
    }
    const QString fitting = Fitting(event->commitString());
    // Only the commit string may be cut; the preedit text, its attributes and the replaced range
    // are passed on as they were.
    QInputMethodEvent trimmed(event->preeditString(), event->attributes());
    trimmed.setCommitString(fitting, event->replacementStart(), event->replacementLength());
    TControl<QPlainTextEdit>::inputMethodEvent(&trimmed);
}

void TMemo::TextMayHaveChanged() {
    // The document reports format changes too; only a change of the text is a change.
    const QString now = Text();
    if (now == lastText_) {
        return;
    }
    // Stored before the signal, so that a handler calling SetText is compared with the current
    // text.
    lastText_ = now;
    emit OnChange();
}

} // namespace pagewright
