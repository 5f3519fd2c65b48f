/*
 * Builds the window's fonts and its fixed light palette, and names the families that stand in for
 * missing ones. The font functions share one helper, and the family constants serve both as the
 * names asked for and as the keys of the substitutes, so the two cannot drift apart. Fonts and
 * palette are made afresh on each call; the substitutes go into Qt's application-wide table.
 */
#include "controls/Fonts.h"

#include <QStringList>
#include <utility>

namespace pagewright {

namespace {

const QString SansSerif = QStringLiteral("MS Sans Serif");
const QString Comic = QStringLiteral("Comic Sans MS");

QFont Font(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    // A size in pixels, unlike one in points, does not vary with the screen's dots per inch.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

QFont WindowFont() {
    return Font(SansSerif, 11);
}

QFont InstructionFont() {
    return Font(Comic, 13);
}

QFont StatusFont() {
    return Font(Comic, 13);
}

QFont CreditFont() {
    return Font(Comic, 13, true);
}

QPalette ClassicPalette() {
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor face(240, 240, 240);
    const QColor shade(160, 160, 160);
    const QColor grey(100, 100, 100);
    const std::pair<QPalette::ColorRole, QColor> colours[] = {
        {QPalette::Window, face},
        {QPalette::WindowText, black},
        {QPalette::Button, face},
        {QPalette::ButtonText, black},
        {QPalette::Base, white},
        {QPalette::AlternateBase, QColor(247, 247, 247)},
        {QPalette::Text, black},
        {QPalette::PlaceholderText, grey},
        {QPalette::BrightText, white},
        {QPalette::Light, white},
        {QPalette::Midlight, QColor(227, 227, 227)},
        {QPalette::Mid, shade},
        {QPalette::Dark, shade},
        {QPalette::Shadow, QColor(105, 105, 105)},
        {QPalette::Highlight, Navy},
        {QPalette::HighlightedText, white},
        {QPalette::ToolTipBase, QColor(255, 255, 225)},
        {QPalette::ToolTipText, black},
        {QPalette::Link, QColor(0, 0, 255)},
        {QPalette::LinkVisited, QColor(128, 0, 128)},
    };
    QPalette palette;
    for (const auto& [role, colour] : colours) {
        // QPalette::All includes the disabled group, so the greys below must be set after this
        // loop or black would overwrite them.
        palette.setColor(QPalette::All, role, colour);
    }
    // Disabled text is dimmed, yet still readable on its light background.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, grey);
    }
    return palette;
}

void RegisterFontSubstitutes() {
    // Qt tries the substitutes in the order listed, so the preferred family comes first.
    QFont::insertSubstitutions(SansSerif,
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(Comic, {QStringLiteral("Comic Neue")});
}

} // namespace pagewright
