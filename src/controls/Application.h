#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>

namespace pagewright {

class TButton;

// The application object: its title (taskbar name and error-box caption), its look (the Fusion
// style and the program's own light colours, whatever the desktop's), and the error display that
// every error escaping an event handler reaches.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    QString Title() const { return title_; }
    void SetTitle(const QString& title);

    // Shows the error box for an error that ended an event handler; the program goes on.
    void ShowException(const std::exception& error);

    // Where error boxes go instead of the screen: tests record them through this.
    using ErrorSink = std::function<void(const QString& message, const QString& caption)>;
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

    // Ends the program at once with exit code `code`: the windows close, no input taken after
    // this call reaches the program any more, and the message loop returns as soon as the
    // current event handler does, so the normal clean-up of start-up's caller runs.
    void Terminate(int code = 0);

    // Where a request to end goes instead: tests see it without their process ending.
    using TerminateSink = std::function<void(int code)>;
    void SetTerminateSink(TerminateSink sink) { terminateSink_ = std::move(sink); }

    // The button that ends the program. It alone takes input while a folder call waits: a click
    // on it, its access key; the window's close ends the program then too.
    void SetExitButton(TButton* button);

    // Whether the cursor shows that the window waits.
    bool Busy() const { return busy_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    friend class FolderWait;
    using Clock = std::chrono::steady_clock;

    void WaitTurn();
    bool TakenWhileWaiting(QObject* receiver, QEvent* event);
    void EndBusy();

    QString title_;
    ErrorSink errorSink_;
    TerminateSink terminateSink_;
    bool terminating_ = false;
    QPointer<TButton> exitButton_;
    int depth_ = 0;           // of the events being delivered, one inside another
    Clock::time_point since_; // the outermost event, or folder call, began
    int folderCalls_ = 0;     // under way, one inside another
    bool waiting_ = false;    // a folder call gives the window its turn
    bool ending_ = false;     // Exit was asked for while a folder call waited
    bool busy_ = false;       // the busy cursor is shown
};

// Ends a folder call that waits once Exit is asked for: the call and the handler that made it stop
// where they are, and nothing reports it.
class ProgramEnding : public std::exception {
public:
    const char* what() const noexcept override { return "the program is ending"; }
};

// Lives while a call that may wait on a folder runs: while it waits, the window repaints and takes
// Exit, and from 0.2 s on the cursor is busy, until the event the call serves has been handled.
class FolderWait {
public:
    FolderWait();
    ~FolderWait();
    FolderWait(const FolderWait&) = delete;
    FolderWait& operator=(const FolderWait&) = delete;
};

// The one application object, or nullptr before it exists.
TApplication* Application();

// The error box's message for an error text: a full stop is added unless the text is empty or
// ends in a full stop or a character below it.
QString ErrorBoxMessage(const QString& text);

// Runs the work of one event; an error escaping it goes to the application's error display.
// Within CallHandlers, the error goes to CallHandlers instead.
void Guarded(const std::function<void()>& work);

// Raises one of a control's events: `emitting` emits its signal, whose handlers run in Guarded.
// An error that ends a handler comes out of this call as the exception it was, once the signal
// has returned (an exception must not unwind through Qt's signal code), so the control stops
// what it was doing and the error reaches the error box once. Errors of other events that run
// meanwhile, in a loop the handler waits in, are shown as ever.
void CallHandlers(const std::function<void()>& emitting);

} // namespace pagewright
