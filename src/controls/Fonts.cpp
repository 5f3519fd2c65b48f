#include "controls/Fonts.h"

#include <QStringList>

namespace pagewright {

namespace {

const QString SansSerif = QStringLiteral("MS Sans Serif");
const QString Comic = QStringLiteral("Comic Sans MS");

QFont Font(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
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

void RegisterFontSubstitutes() {
    QFont::insertSubstitutions(SansSerif,
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(Comic, {QStringLiteral("Comic Neue")});
}

} // namespace pagewright
