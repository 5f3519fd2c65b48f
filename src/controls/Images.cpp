#include "controls/Images.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library must be registered by name from code that is linked in.
static void InitControlResources() {
    Q_INIT_RESOURCE(controls);
}

namespace pagewright {

namespace {

// Rendered here rather than through an icon plugin, so the images never depend on which
// plugins the machine has.
QPixmap Render(const QString& path, int size) {
    static const bool registered = (InitControlResources(), true);
    (void)registered;
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

QIcon GlyphIcon(const QString& name, int size) {
    QIcon icon;
    icon.addPixmap(Render(QStringLiteral(":/glyphs/") + name + QStringLiteral(".svg"), size),
                   QIcon::Normal);
    icon.addPixmap(
        Render(QStringLiteral(":/glyphs/") + name + QStringLiteral("-disabled.svg"), size),
        QIcon::Disabled);
    return icon;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(Render(QStringLiteral(":/icons/pagewright.svg"), size));
    }
    return icon;
}

} // namespace pagewright
