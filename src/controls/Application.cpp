#include "controls/Application.h"

#include <QMessageBox>

namespace pagewright {

namespace {
TApplication* theApplication = nullptr;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    theApplication = this;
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
    if (errorSink_) {
        errorSink_(message, title_);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title_, message, QMessageBox::Ok, activeWindow());
    box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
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
