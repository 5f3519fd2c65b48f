#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace pagewright {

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

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
    ErrorSink errorSink_;
    TerminateSink terminateSink_;
    bool terminating_ = false;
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
