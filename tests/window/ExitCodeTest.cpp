// Built with the program's own start-up (src/Project1.cpp), this asks it to end with a code other
// than 0 as soon as its message loop runs: the code Terminate is given is the program's exit
// status (see CMakeLists.txt).
#include "controls/Application.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

constexpr int kCode = 5;

// Run by the application object's constructor; the request waits in the queue for the loop.
void EndWithTheCode() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { pagewright::Application()->Terminate(kCode); },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(EndWithTheCode)
