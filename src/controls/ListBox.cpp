#include "controls/ListBox.h"

#include "controls/Application.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace pagewright {

namespace {

constexpr int kIndentPerLevel = 8;

// Rows of a fixed height, indented by their level.
class ListItemDelegate : public QStyledItemDelegate {
public:
    ListItemDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Deep paths stop indenting at half the row, so every level keeps room for its name.
        const int indent =
            std::min(index.data(kLevelRole).toInt() * kIndentPerLevel, option.rect.width() / 2);
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(option.rect.left() + indent);
        QStyledItemDelegate::paint(painter, indented, index);
    }

private:
    int height_;
};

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

} // namespace

TListBox::TListBox(int itemHeight, QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setItemDelegate(new ListItemDelegate(itemHeight, this));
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
    ReportIfSelectionMoved(before);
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
