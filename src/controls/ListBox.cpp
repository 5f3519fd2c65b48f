#include "controls/ListBox.h"

#include "controls/Application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace pagewright {

namespace {

constexpr int kIndentPerLevel = 8;
constexpr int kFocusFrameWidth = 2;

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
    const QString middle = metrics.elidedText(name, Qt::ElideMiddle, room);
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

QString Neighbour(const QModelIndex& index, int offset) {
    return index.siblingAtRow(index.row() + offset).data(Qt::DisplayRole).toString();
}

bool IsMouseEvent(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

// The keys that move in a list, pressed without Ctrl or Alt.
bool IsMovingKey(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

// Rows of a fixed height, indented by their level, their text cut to the room left.
class ListItemDelegate : public QStyledItemDelegate {
public:
    ListItemDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    // As wide as the list shows, whatever the name: a name too long for it is cut, and the list
    // never scrolls sideways away from the other entries.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {1, height_};
    }

    // What an entry is painted with: its rectangle indented, its text as it shows.
    QStyleOptionViewItem Painted(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
        QStyleOptionViewItem painted(option);
        initStyleOption(&painted, index);
        painted.rect.setLeft(option.rect.left() + Indent(painted, index));
        const QStyle* style = painted.widget != nullptr ? painted.widget->style() : qApp->style();
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, painted.widget) + 1;
        const QRect textRect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &painted, painted.widget);
        painted.text = TellApart(painted.fontMetrics, painted.text, textRect.width() - 2 * margin,
                                 {Neighbour(index, -1), Neighbour(index, +1)});
        return painted;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QStyleOptionViewItem painted = Painted(option, index);
        const QStyle* style = painted.widget != nullptr ? painted.widget->style() : qApp->style();
        style->drawControl(QStyle::CE_ItemViewItem, &painted, painter, painted.widget);
    }

    // The whole name of an entry shown cut; none for one shown whole.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        const QString name = index.data(Qt::DisplayRole).toString();
        if (Painted(option, index).text != name) {
            QToolTip::showText(event->globalPos(), name, view, view->visualRect(index));
        } else {
            QToolTip::hideText();
        }
        return true;
    }

private:
    // A level deeper is a step further right, but all the steps together take at most a sixth
    // of the width one sees: on a deep path the steps shrink, and every level keeps room for
    // its name.
    static int Indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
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

    int height_;
};

TListBox::TListBox(int itemHeight, QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // Long names that differ only at their ends still look different.
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    delegate_ = new ListItemDelegate(itemHeight, this);
    setItemDelegate(delegate_);
}

QString TListBox::ShownText(int row) const {
    const QModelIndex index = model() != nullptr ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid()) {
        return {};
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return delegate_->Painted(option, index).text;
}

int TListBox::SelectedRow() const {
    if (selectionModel() == nullptr) {
        return -1;
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

int TListBox::count() const {
    return model() == nullptr ? 0 : model()->rowCount();
}

QString TListBox::Text(int row) const {
    return model() == nullptr ? QString() : model()->index(row, 0).data().toString();
}

void TListBox::setCurrentRow(int row) {
    if (model() != nullptr) {
        setCurrentIndex(model()->index(row, 0));
    }
}

void TListBox::ReportIfSelectionMoved(int rowBefore) {
    const int selected = SelectedRow();
    if (selected >= 0 && selected != rowBefore) {
        Guarded([this] { emit OnClick(); });
    }
}

void TListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    QListView::mousePressEvent(event);
    // Every click on an entry is a selection, also on the entry already selected.
    if (HitsEntry(event->position().toPoint()) && SelectedRow() >= 0) {
        Guarded([this] { emit OnClick(); });
    }
}

void TListBox::mouseMoveEvent(QMouseEvent* event) {
    const int before = SelectedRow();
    QListView::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton) {
        ReportIfSelectionMoved(before);
    }
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    const int before = SelectedRow();
    QListView::keyPressEvent(event);
    // A key that moves lands on an entry and selects it, also when it was current already (the
    // view would leave it as it was: Home on the first of the entries, any key on the only one).
    const QModelIndex current = currentIndex();
    if (IsMovingKey(event) && current.isValid() && !selectionModel()->isSelected(current)) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    }
    ReportIfSelectionMoved(before);
}

void TListBox::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    // Enter means open or OK depending on where the focus is, so it shows plainly: a frame in
    // the highlight colour around the whole list, not only a dotted line in one entry.
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    painter.fillRect(area.left(), area.top(), area.width(), kFocusFrameWidth, colour);
    painter.fillRect(area.left(), area.bottom() - kFocusFrameWidth + 1, area.width(),
                     kFocusFrameWidth, colour);
    painter.fillRect(area.left(), area.top(), kFocusFrameWidth, area.height(), colour);
    painter.fillRect(area.right() - kFocusFrameWidth + 1, area.top(), kFocusFrameWidth,
                     area.height(), colour);
}

void TListBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void TListBox::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    // A list box keeps its one selection: Ctrl with a click or Space does not take it away, nor
    // does a click or drag on the empty area beside the entries.
    if (!index.isValid() && event != nullptr && IsMouseEvent(event)) {
        return QItemSelectionModel::NoUpdate;
    }
    const auto flags = QListView::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        return QItemSelectionModel::NoUpdate;
    }
    return flags;
}

} // namespace pagewright
