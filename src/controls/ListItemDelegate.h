#pragma once

#include <QStyledItemDelegate>

namespace pagewright {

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
                                 const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The whole name of an entry shown cut; none for one shown whole.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    static int Indent(const QStyleOptionViewItem& option, const QModelIndex& index);

    int height_;
};

} // namespace pagewright
