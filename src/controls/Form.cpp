#include "controls/Form.h"

#include "controls/Accessible.h"
#include "controls/Button.h"
#include "controls/Keys.h"
#include "controls/TabbedNotebook.h"

#include <QApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace pagewright {

namespace {

void Expand(QWidget* widget, QList<QWidget*>& cycle) {
    if (auto* notebook = qobject_cast<TTabbedNotebook*>(widget)) {
        cycle.append(notebook->TabStrip());
        if (TTabPage* page = notebook->ActivePage()) {
            Expand(page, cycle);
        }
    } else if (auto* container = qobject_cast<TContainer*>(widget)) {
        for (QWidget* child : container->TabOrder()) {
            Expand(child, cycle);
        }
    } else if (widget != nullptr) {
        cycle.append(widget);
    }
}

bool TypesText(const QKeyEvent* event) {
    const QString text = event->text();
    return !text.isEmpty() && text[0].isPrint();
}

bool IsTabStop(const QWidget* widget, const QWidget* window) {
    return widget->isVisibleTo(window) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// What the client area scrolls in: keys are the controls' own, so it takes none of them (it
// follows the focus instead), and it never takes the focus itself.
class ClientScroller : public QScrollArea {
public:
    explicit ClientScroller(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

} // namespace

TForm::TForm(QWidget* parent)
    : QWidget(parent), scroller_(new ClientScroller(this)), client_(new QWidget) {
    scroller_->setWidget(client_);
    // Wherever the focus goes, by keys, a click or the program, it is in view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && client_->isAncestorOf(now)) {
            ScrollIntoView(now);
        }
    });
    // And as the user types, so does the caret, in an input larger than the view.
    connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged, this, [this] {
        QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && client_->isAncestorOf(focused)) {
            ScrollIntoView(focused);
        }
    });
    InstallAccessibleInterfaces();
    // The rules must see keys before the focused control does (Enter in a list, Alt+key in an
    // input), so they watch the application's events for this window.
    qApp->installEventFilter(this);
}

TForm::~TForm() {
    qApp->removeEventFilter(this);
}

void TForm::ScrollIntoView(QWidget* control) {
    // Where its caret is, where it tells one (a list tells its current entry). A one-line input
    // tells it before it has scrolled its text to it, when that may lie beyond its ends: the
    // caret is drawn inside the control, so that is where it is looked for.
    const QRect told = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const bool hasCaret =
        told.isValid() &&
        told != control->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint origin = control->mapTo(client_, QPoint(0, 0));
    const QSize view = scroller_->viewport()->size();
    // Along one axis: the whole control where it fits in the view; else the part where its caret
    // is (or its start), with as much of the control round it as the view has room for.
    auto bringIn = [](QScrollBar* bar, int start, int length, int caretAt, int caretLength,
                      bool caret, int room) {
        int from = start;
        int to = start + length;
        if (length > room) {
            caretLength = std::min(caretLength, length);
            from = caret ? start + std::clamp(caretAt, 0, length - caretLength) : start;
            to = caret ? from + caretLength : start + room;
        }
        int value = bar->value();
        if (from < value) {
            value = from;
        } else if (to > value + room) {
            value = to - room;
        }
        if (length > room) {
            value = std::clamp(value, start, start + length - room);
        }
        bar->setValue(value);
    };
    bringIn(scroller_->horizontalScrollBar(), origin.x(), control->width(), told.x(), told.width(),
            hasCaret, view.width());
    bringIn(scroller_->verticalScrollBar(), origin.y(), control->height(), told.y(), told.height(),
            hasCaret, view.height());
}

QRect TForm::VisibleClientRect() const {
    return QRect(-client_->pos(), scroller_->viewport()->size()) & client_->rect();
}

void TForm::SetClientSize(int width, int height) {
    client_->setMinimumSize(width, height);
    resize(width, height);
}

void TForm::SetBottomBar(QWidget* bar) {
    bar_ = bar;
    const int height = bar->height();
    bar->setParent(this);
    bar->setFixedHeight(height);
    client_->setMinimumHeight(std::max(0, client_->minimumHeight() - height));
    bar->show();
    resizeEvent(nullptr);
}

void TForm::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) {
        QWidget::resizeEvent(event);
    }
    const int bar = bar_ != nullptr ? bar_->height() : 0;
    scroller_->setGeometry(0, 0, width(), std::max(0, height() - bar));
    if (bar_ != nullptr) {
        bar_->setGeometry(0, std::max(0, height() - bar), width(), bar);
    }
}

void TForm::SetTabOrder(const QList<QWidget*>& order) {
    tabOrder_.clear();
    for (QWidget* widget : order) {
        tabOrder_.append(widget);
    }
}

QList<QWidget*> TForm::FocusCycle() const {
    QList<QWidget*> cycle;
    for (const QPointer<QWidget>& widget : tabOrder_) {
        Expand(widget, cycle);
    }
    return cycle;
}

bool TForm::focusNextPrevChild(bool next) {
    QWidget* current = focusWidget();
    if (current != nullptr && current != this && !current->isEnabled()) {
        // A control disabled while it has the focus (an OK button by its own press): its step is
        // done, so the focus goes back to the tab strip of its notebook, from where Right shows
        // the next step and Tab goes through the page again. Not on along the cycle: after the
        // last control of a page that is Exit, which the next key would press by surprise.
        for (QWidget* widget = current->parentWidget(); widget != nullptr && widget != this;
             widget = widget->parentWidget()) {
            if (auto* notebook = qobject_cast<TTabbedNotebook*>(widget)) {
                notebook->TabStrip()->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    const QList<QWidget*> cycle = FocusCycle();
    qsizetype stops = 0;
    for (QWidget* widget : cycle) {
        stops += IsTabStop(widget, this) ? 1 : 0;
    }
    if (stops == 0) {
        return QWidget::focusNextPrevChild(next);
    }
    qsizetype at = -1;
    for (QWidget* widget = current; widget != nullptr && widget != this && at < 0;
         widget = widget->parentWidget()) {
        at = cycle.indexOf(widget);
    }
    const qsizetype n = cycle.size();
    if (at < 0) {
        at = next ? n - 1 : 0; // so that the first step lands on the first (or last) stop
    }
    for (qsizetype step = 1; step <= n; ++step) {
        QWidget* candidate = cycle[((at + (next ? step : -step)) % n + n) % n];
        if (IsTabStop(candidate, this)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && firstFrameDue_ && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        // The window paints its first frame as it takes this event; the frame goes to the screen
        // before the work that follows it starts.
        firstFrameDue_ = false;
        static_cast<QObject*>(windowHandle())->event(event);
        QGuiApplication::sync();
        FirstShown();
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* focused = qobject_cast<QWidget*>(watched);
    // Keys go to the window's focus widget, and reach others only on their way up from it.
    if (focused == nullptr || focused->window() != this || focused != focusWidget()) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = HeldModifiers(key);
    if (IsEnterKey(key)) {
        if (modifiers == Qt::NoModifier) {
            return EnterPressed(focused);
        }
        // Only a plain Enter presses a button; Qt's buttons would take any.
        return qobject_cast<QAbstractButton*>(focused) != nullptr;
    }
    if ((modifiers & Qt::AltModifier) != 0) {
        // A key held with Alt (Ctrl or Shift held too or not) is a command, never text: one that
        // presses nothing must not slip a stray character into the page's title, keywords or
        // description, nor pick a selector's entry by its first letter. AltGr is no Alt here.
        return (IsAccessChord(key) && PressAccessKey(AccessKeyOf(key))) || TypesText(key);
    }
    if ((modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) &&
        qobject_cast<QAbstractButton*>(focused) != nullptr) {
        return PressAccessKey(AccessKeyOf(key));
    }
    return false;
}

QRect FittedFrame(const QRect& frame, const QRect& area) {
    const QSize size = frame.size().boundedTo(area.size());
    auto fit = [](int at, int size, int start, int room) {
        return std::max(start, std::min(at, start + room - size));
    };
    return {QPoint(fit(frame.x(), size.width(), area.x(), area.width()),
                   fit(frame.y(), size.height(), area.y(), area.height())),
            size};
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        KeepOnScreen();
        awaitingFrame_ = true;
    }
}

bool TForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && awaitingFrame_) {
        // By its first activation the window manager has framed the window, and the title bar
        // and borders may reach beyond the area where the window alone fitted.
        awaitingFrame_ = false;
        KeepOnScreenOnceFramed(kFrameLooks);
    }
    return handled;
}

void TForm::KeepOnScreenOnceFramed(int looksLeft) {
    // On a busy machine the frame may still be being measured at the activation: the frame
    // reported then is smaller than the window itself. Look again a little later, a few times.
    const QWindow* window = windowHandle();
    if (window != nullptr && !window->frameGeometry().contains(window->geometry()) &&
        looksLeft > 0) {
        QTimer::singleShot(kFrameLookInterval, this,
                           [this, looksLeft] { KeepOnScreenOnceFramed(looksLeft - 1); });
        return;
    }
    KeepOnScreen();
}

void TForm::KeepOnScreen() {
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) != 0) {
        return;
    }
    // The frame as the window system tells it now: the widget's own figure keeps the frame it
    // first measured, which may be from before the window manager framed the window.
    QWindow* window = windowHandle();
    QScreen* screen =
        window != nullptr ? QGuiApplication::screenAt(window->framePosition()) : nullptr;
    if (screen == nullptr && window != nullptr) {
        screen = window->screen();
    }
    if (screen == nullptr) {
        return; // no screen to fit: nothing is shown anyway
    }
    const QRect frame = window->frameGeometry();
    QRect area = screen->availableGeometry();
    if (FittedFrame(frame, area) == frame) {
        return;
    }
    if (window->devicePixelRatio() != 1.0) {
        // Scaled, the area and the frame are known here only to the nearest pixel of the
        // window's own, each edge rounded either way: the window keeps one clear of each edge.
        area = area.marginsRemoved(QMargins(1, 1, 1, 1));
    }
    // Cut the one way only, it scrolls that way, and its scroll bar takes room from the client
    // area the other way: the window grows by the bar where the area has room, so that it does
    // not scroll both ways for the sake of the bar.
    QSize wanted = frame.size();
    const QSize least = client_->minimumSize() + QSize(0, bar_ != nullptr ? bar_->height() : 0) +
                        (frame.size() - size());
    if (wanted.height() > area.height()) {
        wanted.setWidth(std::max(
            wanted.width(), least.width() + scroller_->verticalScrollBar()->sizeHint().width()));
    }
    if (wanted.width() > area.width()) {
        wanted.setHeight(
            std::max(wanted.height(),
                     least.height() + scroller_->horizontalScrollBar()->sizeHint().height()));
    }
    const QRect fitted = FittedFrame(QRect(frame.topLeft(), wanted), area);
    if (fitted.size() != frame.size()) {
        // The window gives up what its frame has beyond the area; its client area scrolls.
        resize(size() + (fitted.size() - frame.size()));
    }
    // Moved as the widget, by how far its frame has to go: a window moved behind the widget's
    // back is put back where the widget thinks it is when it is mapped, and without a window
    // manager nothing places it again later.
    move(pos() + (fitted.topLeft() - frame.topLeft()));
}

bool TForm::EnterPressed(QWidget* focused) {
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        button->click();
        return true;
    }
    if (qobject_cast<QPlainTextEdit*>(focused) != nullptr ||
        qobject_cast<QTextEdit*>(focused) != nullptr) {
        return false;
    }
    // Only the page shown is visible, so a visible default button is the one of that page.
    for (TButton* button : findChildren<TButton*>()) {
        if (button->Default() && button->isVisible()) {
            if (!button->isEnabled()) {
                return false;
            }
            button->Click();
            return true;
        }
    }
    return false;
}

bool TForm::PressAccessKey(QChar key) {
    if (key.isNull()) {
        return false;
    }
    for (TButton* button : findChildren<TButton*>()) {
        if (button->AccessKey() == key && button->isVisible() && button->isEnabled()) {
            button->Click();
            return true;
        }
    }
    return false;
}

} // namespace pagewright
