/*
 * Stateless tests and conversions on UTF-16 text. Clusters leaves finding the boundaries to Qt,
 * while the others look at single units or surrogate pairs. OneLine applies IsLeftOut before
 * IsLineBreak, so the two must not overlap.
 */
#include "controls/TypedText.h"

#include <QTextBoundaryFinder>

namespace pagewright {

qsizetype CharacterCount(QStringView text) {
    // Starts from the UTF-16 units and takes one off per whole pair, so a lone surrogate still
    // counts as one.
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

QList<QStringView> Clusters(QStringView text) {
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Past the end the finder returns -1, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        clusters.append(text.sliced(start, end - start));
        start = end;
    }
    return clusters;
}

bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator || c == QChar(0x85);
}

bool IsLeftOut(QChar c) {
    const char16_t u = c.unicode();
    // NEL lies within C1 and is spared, or OneLine would drop it instead of writing a space.
    return (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') ||
           (u >= 0x7F && u < 0xA0 && u != 0x85);
}

QString OneLine(QStringView text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsLeftOut(text[i])) {
            continue;
        }
        if (!IsLineBreak(text[i])) {
            line += text[i];
            continue;
        }
        // Skips the LF of a pair: "a\r\nb" gives "a b", but "\n\r" gives two spaces.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
        line += u' ';
    }
    return line;
}

bool TypesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        return false;
    }
    // Half a pair is not printable by itself, so pairs are tested apart.
    return text[0].isPrint() ||
           (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate());
}

} // namespace pagewright
