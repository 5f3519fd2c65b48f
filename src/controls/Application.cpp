#include "controls/Application.h"

#include "controls/Button.h"
#include "controls/Fonts.h"
#include "controls/Keys.h"
#include "fileio/FolderListing.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#endif
#include <memory>
#include <utility>

namespace pagewright {

namespace {

TApplication* theApplication = nullptr;

// Where the error of a handler goes while CallHandlers raises an event in this thread, or nullptr.
thread_local std::exception_ptr* handlerError = nullptr;

// The error box's width at least, so that a window manager's title bar shows the whole caption
// beside its buttons.
constexpr int kErrorBoxMinimumWidth = 250;
// The widest its text is laid out, before it wraps (half the screen where that is less); and it
// is at most half the screen high, scrolling beyond.
constexpr int kErrorTextWidth = 400;

// How long a folder call waits before the cursor says so.
constexpr std::chrono::milliseconds kBusyAfter{200};

// The error box's text: a label, as the box's own is, but laid out so that it wraps between
// words and, within a word too long for a line (a long path), anywhere.
class ErrorText : public QLabel {
public:
    ErrorText(const QString& text, int widest, QWidget* parent) : QLabel(parent), widest_(widest) {
        setTextFormat(Qt::PlainText);
        setText(text);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true); // as the scroll area round it asks
        setSizePolicy(policy);
    }

    // The width it takes: its longest line, up to the widest it may be.
    int Width() const {
        return std::min(widest_, int(std::ceil(LaidOut(QWIDGETSIZE_MAX)->idealWidth())) + 1);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return int(std::ceil(LaidOut(width)->size().height()));
    }
    // It takes the width of the area it lies in (ErrorTextArea), which asks for Width().
    QSize sizeHint() const override { return {Width(), heightForWidth(Width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
        LaidOut(width())->documentLayout()->draw(&painter, context);
    }

private:
    std::unique_ptr<QTextDocument> LaidOut(int width) const {
        auto document = std::make_unique<QTextDocument>();
        document->setDefaultFont(font());
        document->setDocumentMargin(0);
        QTextOption option = document->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
        document->setPlainText(text());
        document->setTextWidth(width);
        return document;
    }

    int widest_;
};

// Where the error box's text is taller than the box may be: it scrolls.
class ErrorTextArea : public QScrollArea {
public:
    ErrorTextArea(ErrorText* text, int tallest, QWidget* parent)
        : QScrollArea(parent), text_(text), tallest_(tallest) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(text);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return std::min(tallest_, text_->heightForWidth(width));
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override {
        int width = text_->Width();
        const int height = text_->heightForWidth(width);
        if (height <= tallest_) {
            return {width, height};
        }
        // Room for the scroll bar beside the text as wide as it would be.
        width += verticalScrollBar()->sizeHint().width();
        return {width, tallest_};
    }

protected:
    // Told of each resize of the viewport, which follows one of the area and a bar shown or hidden.
    void resizeEvent(QResizeEvent* event) override {
        // Its bar is shown where the text, as wide as the whole area, is taller than the area;
        // decided here, as the scroll area's own rule keeps a bar once shown (the text it makes
        // narrower is taller) and so cut the last lines of a text that fits.
        setVerticalScrollBarPolicy(text_->heightForWidth(width()) > height()
                                       ? Qt::ScrollBarAlwaysOn
                                       : Qt::ScrollBarAlwaysOff);
        QScrollArea::resizeEvent(event);
    }

private:
    ErrorText* text_;
    int tallest_;
};

// Puts the wrapping text in place of the box's own label, which wraps between words only, so a
// long path ran the box off the screen; and keeps the box wide enough for its caption.
void ShapeErrorBox(QMessageBox& box, const QString& message) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* buttons = box.findChild<QDialogButtonBox*>();
    const QScreen* screen = box.screen();
    if (grid == nullptr || label == nullptr || buttons == nullptr || screen == nullptr) {
        return; // not laid out as expected: the box as it comes
    }
    const QRect area = screen->availableGeometry();
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    label->hide();
    auto* text = new ErrorText(message, std::min(kErrorTextWidth, area.width() / 2), &box);
    grid->addWidget(new ErrorTextArea(text, area.height() / 2, &box), row, column, rows, columns);
    // The buttons span the box, so they set its least width.
    const QMargins margins = grid->contentsMargins();
    buttons->setMinimumWidth(std::min(kErrorBoxMinimumWidth, area.width()) - margins.left() -
                             margins.right());
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    theApplication = this;
    RegisterFontSubstitutes();
    // One look on every desktop: a style that paints the controls in the colours asked for
    // (some desktop styles paint buttons and selectors dark whatever the window asks for, under
    // its black captions), and the program's own light colours, also for the lists that drop
    // down, the menus, the tooltips and the error box, whose texts a dark system palette would
    // otherwise colour against the window's navy and maroon.
    setStyle(QStringLiteral("Fusion"));
    setPalette(ClassicPalette());
    // Tooltips take the desktop theme's colours of their own, not the program's.
    QToolTip::setPalette(ClassicPalette());
    SetFolderWaitHook([](std::chrono::milliseconds) {
        if (theApplication != nullptr) {
            theApplication->WaitTurn();
        }
    });
}

TApplication::~TApplication() {
    SetFolderWaitHook({});
    EndBusy();
    theApplication = nullptr;
}

void TApplication::SetExitButton(TButton* button) {
    exitButton_ = button;
}

TApplication* Application() {
    return theApplication;
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    setApplicationDisplayName(title);
}

QString ErrorBoxMessage(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.') {
        return text + u'.';
    }
    return text;
}

void TApplication::ShowException(const std::exception& error) {
    if (dynamic_cast<const ProgramEnding*>(&error) != nullptr) {
        return; // Exit, not an error
    }
    EndBusy(); // the box waits for the user, not the window for a folder
    // Error texts are bytes: the fixed ASCII texts, or a path in the file system's encoding.
    const QString message = ErrorBoxMessage(QString::fromLocal8Bit(error.what()));
    if (errorSink_) {
        errorSink_(message, title_);
        return;
    }
    // Over the window the user works in, also while it is still on its way to being active.
    QWidget* over = activeWindow();
    if (over == nullptr && exitButton_ != nullptr && exitButton_->window()->isVisible()) {
        over = exitButton_->window();
    }
    QMessageBox box(QMessageBox::Critical, title_, message, QMessageBox::Ok, over);
    ShapeErrorBox(box, message);
    box.exec();
}

namespace {

bool IsUserInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

void TApplication::Terminate(int code) {
    if (waiting_) {
        ending_ = true; // the folder call that waits stops at once
    }
    if (terminateSink_) {
        terminateSink_(code);
        return;
    }
    // Leaving the loop rather than ending the process from inside a handler: Qt and the
    // window's objects are torn down in order, and input that was queued behind the press of
    // Exit is dropped in notify(), so nothing more of the user's reaches a handler.
    terminating_ = true;
    for (QWidget* window : topLevelWidgets()) {
        window->hide();
    }
    exit(code);
}

void TApplication::WaitTurn() {
    if (waiting_) {
        return; // nothing the window does while it waits reads a folder; should it, it waits
    }
    if (!busy_ && Clock::now() - since_ >= kBusyAfter) {
        busy_ = true;
        setOverrideCursor(Qt::WaitCursor);
    }
    {
        // One thread: the window repaints, follows its resizes and takes Exit, and nothing else
        // runs meanwhile; timers wait for the call to end, input other than Exit is dropped.
        waiting_ = true;
        const auto done = qScopeGuard([this] { waiting_ = false; });
        processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
    }
    if (ending_ || terminating_) {
        ending_ = false;
        throw ProgramEnding();
    }
}

bool TApplication::TakenWhileWaiting(QObject* receiver, QEvent* event) {
    // The window system's events reach a widget through its window, where they go on as ever.
    if (!receiver->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(receiver);
    QWidget* exit = exitButton_;
    switch (event->type()) {
    case QEvent::Close:
        if (widget->isWindow() && exit != nullptr && widget == exit->window()) {
            Terminate(0);
        }
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QChar access = exitButton_ != nullptr ? exitButton_->AccessKey() : QChar();
        const bool onButton = qobject_cast<QAbstractButton*>(widget) != nullptr;
        const bool plain = (HeldModifiers(key) & ~Qt::ShiftModifier) == Qt::NoModifier;
        const bool pressesExit =
            exit != nullptr && exit->isVisible() && exit->isEnabled() &&
            (((IsAccessChord(key) || (plain && onButton)) && !access.isNull() &&
              AccessKeyOf(key) == access) ||
             (widget == exit && (key->key() == Qt::Key_Space || IsEnterKey(key))));
        if (pressesExit) {
            exitButton_->Click();
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return widget != exit;
    default:
        return IsUserInput(event) || event->type() == QEvent::ContextMenu ||
               event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
               event->type() == QEvent::Drop;
    }
}

void TApplication::EndBusy() {
    if (busy_) {
        busy_ = false;
        restoreOverrideCursor();
    }
}

FolderWait::FolderWait() {
    if (theApplication != nullptr && theApplication->folderCalls_++ == 0 &&
        theApplication->depth_ == 0) {
        theApplication->since_ = TApplication::Clock::now();
    }
}

FolderWait::~FolderWait() {
    if (theApplication != nullptr && --theApplication->folderCalls_ == 0 &&
        theApplication->depth_ == 0) {
        theApplication->EndBusy();
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    if (terminating_ && IsUserInput(event)) {
        return true;
    }
    if (waiting_ && TakenWhileWaiting(receiver, event)) {
        return true;
    }
    // The busy cursor counts from the start of the outermost event, the user's click or key, and
    // goes once it has been handled.
    if (depth_ == 0 && folderCalls_ == 0) {
        since_ = Clock::now();
    }
    ++depth_;
    const auto outer = qScopeGuard([this] {
        if (--depth_ == 0 && folderCalls_ == 0) {
            EndBusy();
        }
    });
    // An event delivered while a handler runs (in a loop it waits in) is an event of its own:
    // its errors are shown, not taken for the handler's.
    std::exception_ptr* const raising = std::exchange(handlerError, nullptr);
    const auto restore = qScopeGuard([raising] { handlerError = raising; });
    // A last line of defence: handlers run through Guarded, but nothing may unwind into Qt.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return false;
}

void Guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        // The first error of a handler is the one its event ends with.
        if (handlerError != nullptr && *handlerError == nullptr) {
            *handlerError = std::current_exception();
            return;
        }
        if (theApplication == nullptr) {
            throw;
        }
        theApplication->ShowException(error);
    }
}

void CallHandlers(const std::function<void()>& emitting) {
    std::exception_ptr error;
    std::exception_ptr* const outer = std::exchange(handlerError, &error);
    {
        const auto restore = qScopeGuard([outer] { handlerError = outer; });
        emitting();
    }
    if (error != nullptr) {
        std::rethrow_exception(error);
    }
}

} // namespace pagewright
