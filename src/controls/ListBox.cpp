#include "controls/ListBox.h"

#include "controls/Application.h"
#include "controls/ListItemDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>

namespace pagewright {

namespace {

constexpr int kFocusFrameWidth = 2;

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

bool TListBox::SelectionMoved(int rowBefore) const {
    const int selected = SelectedRow();
    return selected >= 0 && selected != rowBefore;
}

void TListBox::KeySelected() {
    Guarded([this] { emit OnClick(); });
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
    if ((event->buttons() & Qt::LeftButton) && SelectionMoved(before)) {
        Guarded([this] { emit OnClick(); });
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
    if (SelectionMoved(before)) {
        KeySelected();
    }
}

void TListBox::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    QPainter painter(viewport());
    // The entries' area has its edges rounded to whole pixels of the screen: at a scale such as
    // 1.5 it covers part of the list's border, so it draws the border over itself as well.
    QStyleOptionFrame border;
    initStyleOption(&border);
    border.rect = rect().translated(-viewport()->pos());
    style()->drawControl(QStyle::CE_ShapedFrame, &border, &painter, this);
    if (!hasFocus()) {
        return;
    }
    // Enter means open or OK depending on where the focus is, so it shows plainly: a frame in
    // the highlight colour around the whole list, not only a dotted line in one entry.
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

QModelIndex TListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // One column has nothing beside an entry: Left and Right move to the entry before or after,
    // as Up and Down do.
    if (action == MoveLeft) {
        action = MoveUp;
    } else if (action == MoveRight) {
        action = MoveDown;
    }
    // A list whose current entry is not selected (a file list tabbed into marks its first entry
    // current only) has nothing chosen yet: the first Down chooses that entry, not the next.
    const QModelIndex current = currentIndex();
    if (action == MoveDown && current.isValid() && selectionModel() != nullptr &&
        !selectionModel()->isSelected(current)) {
        return current;
    }
    return QListView::moveCursor(action, modifiers);
}

} // namespace pagewright
