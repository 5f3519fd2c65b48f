#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace pagewright {

// A top-level window with the keyboard rules of the program:
// - Tab visits the controls in the order given, Shift+Tab the other way, wrapping around. A
//   tabbed notebook in the order stands for its tab strip and then its page shown; a container
//   (page, panel) for its own tab order. Hidden, disabled and unfocusable controls are skipped.
// - Enter without Shift, Ctrl or Alt presses the focused button; in a multi-line input it starts
//   a new line; elsewhere it presses the default button of the page shown while that button is
//   enabled, and otherwise reaches the focused control.
// - Alt (Shift held or not) with a button's access key, or the key alone while a button has the
//   focus, presses that button from any page. Alt with any other key types nothing.
// - Esc presses nothing.
class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    void SetTabOrder(const QList<QWidget*>& order);
    // The controls Tab visits now, in turn, from the first.
    QList<QWidget*> FocusCycle() const;

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool EnterPressed(QWidget* focused);
    bool PressAccessKey(QChar key);

    QList<QPointer<QWidget>> tabOrder_;
    // The control whose place Tab goes on from while the focus rests on the window itself.
    QPointer<QWidget> resting_;
};

} // namespace pagewright
