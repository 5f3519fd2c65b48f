#include "controls/Application.h"

#include "controls/Fonts.h"

#include <QMessageBox>
#include <QToolTip>
#include <QWidget>

namespace pagewright {

namespace {
TApplication* theApplication = nullptr;
}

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
}

TApplication::~TApplication() {
    theApplication = nullptr;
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
    // Error texts are bytes: the fixed ASCII texts, or a path in the file system's encoding.
    const QString message = ErrorBoxMessage(QString::fromLocal8Bit(error.what()));
    ++errorsShown_;
    if (errorSink_) {
        errorSink_(message, title_);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title_, message, QMessageBox::Ok, activeWindow());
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

bool TApplication::notify(QObject* receiver, QEvent* event) {
    if (terminating_ && IsUserInput(event)) {
        return true;
    }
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
        if (theApplication == nullptr) {
            throw;
        }
        theApplication->ShowException(error);
    }
}

} // namespace pagewright
