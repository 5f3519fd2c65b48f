#include "controls/ListItemDelegate.h"

#include "controls/ListBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QScreen>
#include <QStringList>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace pagewright {

namespace {

constexpr int kIndentPerLevel = 8;

constexpr QChar kEllipsis(0x2026);

qsizetype CommonPrefix(QStringView a, QStringView b) {
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

qsizetype CommonSuffix(QStringView a, QStringView b) {
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) {
        ++n;
    }
    return n;
}

// The first `head` characters, the ellipsis, and as much of the end as fits; empty when even the
// head does not fit.
QString CutAfter(const QFontMetrics& metrics, const QString& name, int room, qsizetype head) {
    const QString start = name.left(head) + kEllipsis;
    if (metrics.horizontalAdvance(start) > room) {
        return {};
    }
    qsizetype tail = 0;
    while (head + tail + 1 < name.size() &&
           metrics.horizontalAdvance(start + name.right(tail + 1)) <= room) {
        ++tail;
    }
    return start + name.right(tail);
}

// A name cut to `room` pixels in the middle, keeping both ends; when the cut would hide all that
// tells it from its neighbours (names sharing a long start, as the levels of a deep path often
// do), the start is kept through the first character that differs.
QString TellApart(const QFontMetrics& metrics, const QString& name, int room,
                  const QStringList& neighbours) {
    if (metrics.horizontalAdvance(name) <= room) {
        return name;
    }
    QString middle = metrics.elidedText(name, Qt::ElideMiddle, room);
    qsizetype sharedStart = -1;
    qsizetype sharedEnd = -1;
    for (const QString& other : neighbours) {
        if (!other.isEmpty()) {
            sharedStart = std::max(sharedStart, CommonPrefix(name, other));
            sharedEnd = std::max(sharedEnd, CommonSuffix(name, other));
        }
    }
    const qsizetype cut = middle.indexOf(kEllipsis);
    if (sharedStart < 0 || cut < 0 || cut > sharedStart || middle.size() - cut - 1 > sharedEnd) {
        return middle;
    }
    const QString kept = CutAfter(metrics, name, room, sharedStart + 1);
    return kept.isEmpty() ? middle : kept;
}

// A name as one line of text: a name may hold any character but "/", and a line break in it would
// hide the rest of the name under the entry below. Such characters show as replacement
// characters, as bytes that are not valid text do.
QString OneLine(QString name) {
    for (QChar& c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = QChar::ReplacementCharacter;
        }
    }
    return name;
}

QString Name(const QModelIndex& index) {
    return OneLine(index.data(Qt::DisplayRole).toString());
}

QString Neighbour(const QModelIndex& index, int offset) {
    return Name(index.siblingAtRow(index.row() + offset));
}

// The whole name broken into lines at most `width` pixels wide: a tooltip one line long may be
// wider than the screen, and cut off the very end that tells a long name from its neighbours.
QString Wrapped(const QFontMetrics& metrics, const QString& name, int width) {
    QString lines;
    QString line;
    for (qsizetype i = 0; i < name.size();) {
        // A character outside the basic plane is two code units; they stay together.
        const qsizetype length = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString next = name.sliced(i, length);
        if (!line.isEmpty() && metrics.horizontalAdvance(line + next) > width) {
            lines += line + u'\n';
            line.clear();
        }
        line += next;
        i += length;
    }
    return lines + line;
}

} // namespace

QStyleOptionViewItem ListItemDelegate::Painted(const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    QStyleOptionViewItem painted(option);
    initStyleOption(&painted, index);
    painted.rect.setLeft(option.rect.left() + Indent(painted, index));
    const QStyle* style = painted.widget != nullptr ? painted.widget->style() : qApp->style();
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, painted.widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &painted, painted.widget);
    painted.text = TellApart(painted.fontMetrics, Name(index), textRect.width() - 2 * margin,
                             {Neighbour(index, -1), Neighbour(index, +1)});
    return painted;
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QStyleOptionViewItem painted = Painted(option, index);
    const QStyle* style = painted.widget != nullptr ? painted.widget->style() : qApp->style();
    style->drawControl(QStyle::CE_ItemViewItem, &painted, painter, painted.widget);
}

bool ListItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString name = Name(index);
    if (Painted(option, index).text != name) {
        const int width = view->screen()->availableGeometry().width() / 2;
        QToolTip::showText(event->globalPos(), Wrapped(QFontMetrics(QToolTip::font()), name, width),
                           view, view->visualRect(index));
    } else {
        QToolTip::hideText();
    }
    return true;
}

// A level deeper is a step further right, but all the steps together take at most a sixth
// of the width one sees: on a deep path the steps shrink, and every level keeps room for
// its name.
int ListItemDelegate::Indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const int level = index.data(kLevelRole).toInt();
    if (level <= 0) {
        return 0;
    }
    // The last entry is the deepest: a subdirectory, or the current directory itself.
    const QAbstractItemModel* model = index.model();
    const int deepest =
        std::max(level, model->index(model->rowCount() - 1, 0).data(kLevelRole).toInt());
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int visible = view != nullptr ? view->viewport()->width() : option.rect.width();
    const double step = std::min<double>(kIndentPerLevel, visible / 6.0 / deepest);
    return int(std::lround(level * step));
}

} // namespace pagewright
