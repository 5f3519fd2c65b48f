#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QScrollArea;

namespace pagewright {

// A top-level window with the keyboard rules of the program:
// - Tab visits the controls in the order given, Shift+Tab the other way, wrapping around. A
//   tabbed notebook in the order stands for its tab strip and then its page shown; a container
//   (page, panel) for its own tab order. Hidden, disabled and unfocusable controls are skipped.
//   A control of a notebook's page disabled while it has the focus hands it to the tab strip.
// - Enter without Shift, Ctrl or Alt presses the focused button; in a multi-line input it starts
//   a new line; elsewhere it presses the default button of the page shown while that button is
//   enabled, and otherwise reaches the focused control.
// - Alt (Shift held or not) with a button's access key, or the key alone while a button has the
//   focus, presses that button from any page. Alt (Ctrl or Shift held too or not) with any
//   other key types nothing, wherever the focus is.
// - Esc presses nothing.
// When first shown, the window keeps its place and size where it fits in its screen's available
// area; where it does not, it moves so that it does, and where it is larger than the area it
// takes the largest size that fits. Its controls lie on a client area that never gets smaller
// than the size the window was made for: in a smaller window it scrolls, and follows the focus.
// A bar at the bottom (SetBottomBar) stays in view below it, as wide as the window.
class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // What the controls are placed on.
    QWidget* Client() const { return client_; }
    // The size the window is made for: its client area's size, which the client area keeps at
    // least however small the window becomes.
    void SetClientSize(int width, int height);
    // The part of the client area in view.
    QRect VisibleClientRect() const;
    // Takes `bar`, a control of the client area at its bottom edge, out of it: the bar keeps its
    // height at the bottom of the window, always in view, and only the rest of the client area
    // scrolls.
    void SetBottomBar(QWidget* bar);

    void SetTabOrder(const QList<QWidget*>& order);
    // The controls Tab visits now, in turn, from the first.
    QList<QWidget*> FocusCycle() const;

protected:
    // Called once, when the window's first frame has reached the screen: work that may take a
    // while (reading a large folder) comes after the window is seen.
    virtual void FirstShown() {}

    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScrollIntoView(QWidget* control);
    void KeepOnScreen();
    void KeepOnScreenOnceFramed(int looksLeft);
    bool EnterPressed(QWidget* focused);
    bool PressAccessKey(QChar key);

    QScrollArea* scroller_;
    QWidget* client_;
    QPointer<QWidget> bar_;
    QList<QPointer<QWidget>> tabOrder_;
    bool placed_ = false;
    bool firstFrameDue_ = true;
    // Placed, but not yet framed by the window manager.
    bool awaitingFrame_ = false;
    // How often, and how many milliseconds apart, the frame is looked at once more while it is
    // still being measured.
    static constexpr int kFrameLooks = 20;
    static constexpr int kFrameLookInterval = 100;
};

// Where a window whose frame would be `frame` goes so that it lies within `area`: where it is
// when it fits; otherwise moved the least way in, and where it is larger than the area, cut to
// the area's size at its top left, so that its title bar stays in reach.
QRect FittedFrame(const QRect& frame, const QRect& area);

} // namespace pagewright
