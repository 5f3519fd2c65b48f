#pragma once

#include <QKeyEvent>
#include <QList>
#include <QString>
#include <QStringView>

namespace pagewright {

// How the text inputs count what is typed or pasted against their limits, and where they may cut
// it. A limit counts code points, as the page does (each becomes one byte or one "&#N;"), so a
// surrogate pair counts once. A cut falls only between the characters the user sees (grapheme
// clusters): never between the halves of a pair, nor between a letter and its accent or the two
// letters of a flag.

// The code points of `text`.
qsizetype CharacterCount(QStringView text);

// `text` as the characters the user sees, in turn: views into `text`.
QList<QStringView> Clusters(QStringView text);

// CR, LF, NEL (U+0085), or a Unicode line or paragraph separator (a CR LF pair being two of
// them).
bool IsLineBreak(QChar c);

// A control character that no text of a page holds: C0 but the tab and line breaks, DEL, and C1
// but NEL. Typed or pasted, it is left out, so that the input shows what the page gets.
bool IsLeftOut(QChar c);

// `text` on one line: each line break (CR LF, LF, CR, NEL or a separator) one space, and the
// characters IsLeftOut names left out.
QString OneLine(QStringView text);

// Whether a key puts its text in, as Qt's inputs take it: a printable character or one outside
// the BMP (a pair), typed without Ctrl or Alt.
bool TypesText(const QKeyEvent* event);

} // namespace pagewright
