#include "controls/Memo.h"

#include "controls/Keys.h"
#include "controls/TypedText.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pagewright {

namespace {

// What a text costs against the limit: its characters, a line break being CR LF, two of them.
qsizetype CostOf(const QString& text) {
    return CharacterCount(WithCrLf(text));
}

} // namespace

QString WithCrLf(const QString& text) {
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsLeftOut(c)) {
            continue;
        }
        if (!IsLineBreak(c)) {
            result += c;
            continue;
        }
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

qsizetype TMemo::Length() const {
    return CharacterCount(Text());
}

QString TMemo::Fitting(const QString& text) const {
    if (maxLength_ <= 0) {
        return text;
    }
    qsizetype room = maxLength_ - (Length() - CostOf(textCursor().selectedText()));
    QString fitting;
    for (const QStringView character : Clusters(text)) {
        // A line break, CR LF among them, is one character as the user sees it.
        const bool lineBreak = IsLineBreak(character.front());
        const qsizetype cost = lineBreak ? 2 : CharacterCount(character);
        if (cost > room) {
            break;
        }
        fitting += lineBreak ? QStringView(u"\n") : character;
        room -= cost;
    }
    return fitting;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    if (IsEnterKey(event) && (HeldModifiers(event) & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // Shift+Enter too starts a plain new line, not a break inside the line.
        if (Fitting(QStringLiteral("\n")).isEmpty()) {
            event->accept();
            return;
        }
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (TypesText(event) && Fitting(event->text()) != event->text()) {
        event->accept();
        return;
    }
    TControl<QPlainTextEdit>::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        return;
    }
    // What the page would not hold goes before the rest is fitted in.
    const QString text = Fitting(WithCrLf(source->text()));
    if (!text.isEmpty()) {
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
