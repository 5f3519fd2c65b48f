#pragma once

#include <QListView>
#include <QString>

namespace pagewright {

class ListItemDelegate;

// What an entry holds besides its text: the file system's own bytes of its name or path, and its
// depth below "/" (the directory list indents by it).
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;

// The Step 1 list controls. Paths are absolute QStrings as the file system names them. A directory
// that cannot be read or entered throws InOutError and the control keeps what it showed. Work that
// a control starts on its own from user input runs inside Guarded(), so its error reaches the error
// box. Signals report what the user did, never re-reads the program asks for.

// A list with one selection at a time whose OnClick reports the selections the user makes. Its
// entries come from a model that its control fills in one go, so that a directory of 100,000
// names is one model reset, not 100,000 items.
class TListBox : public QListView {
    Q_OBJECT

public:
    TListBox(int itemHeight, QWidget* parent);

    // Row of the selected entry, or -1.
    int SelectedRow() const;

    // The number of entries, and the text an entry shows.
    int count() const;
    QString Text(int row) const;
    // The text an entry shows on screen, cut to the room it has.
    QString ShownText(int row) const;
    // Selects an entry as the program does: no OnClick.
    void setCurrentRow(int row);

signals:
    // The user selected an entry (mouse or keys).
    void OnClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

    bool HitsEntry(const QPoint& at) const { return indexAt(at).isValid(); }
    // The user selected an entry by keys: reported as OnClick.
    virtual void KeySelected();

private:
    bool SelectionMoved(int rowBefore) const;

    ListItemDelegate* delegate_;
};

} // namespace pagewright
