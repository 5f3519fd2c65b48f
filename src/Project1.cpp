#include "Unit1.h"
#include "controls/Application.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// While the application object opens the display, Qt's messages are held back. Without a display
// Qt would print its plugin loader's warnings and advice and then abort; instead the user reads
// one line saying what is missing, and the program exits with 1. Once the display is open, the
// held messages go out as usual.
class DisplayOpening {
public:
    DisplayOpening() { previous_ = qInstallMessageHandler(&Hold); }
    ~DisplayOpening() { Opened(); }
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;

    // The display is open: Qt's messages go where they went before, the held ones first.
    static void Opened() {
        std::vector<Held> held;
        {
            std::lock_guard lock(mutex_);
            if (!holding_) {
                return;
            }
            holding_ = false;
            held.swap(held_);
        }
        qInstallMessageHandler(previous_);
        for (const Held& message : held) {
            Pass(message);
        }
    }

private:
    struct Held {
        QtMsgType type;
        QByteArray file, function, category;
        int line;
        QString text;
    };

    static void Pass(const Held& message) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        if (previous_ != nullptr) {
            previous_(message.type, context, message.text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(message.text));
        }
    }

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        Held message{type,
                     QByteArray(context.file),
                     QByteArray(context.function),
                     QByteArray(context.category),
                     context.line,
                     text};
        if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
            CannotOpenDisplay();
        }
        std::unique_lock lock(mutex_);
        if (holding_ && type != QtFatalMsg) {
            held_.push_back(std::move(message));
            return;
        }
        lock.unlock();
        // Any other fatal error is Qt's own to report, with what led up to it.
        Opened();
        Pass(message);
    }

    static std::string Setting(const char* name) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            return std::string(name) + " not set";
        }
        return std::string(name) + "=\"" + value + '"';
    }

    [[noreturn]] static void CannotOpenDisplay() {
        std::string settings = Setting("DISPLAY") + ", " + Setting("WAYLAND_DISPLAY");
        if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform != nullptr) {
            settings += ", " + Setting("QT_QPA_PLATFORM");
        }
        std::fprintf(stderr,
                     "pagewright: cannot open a display (%s): set DISPLAY, or WAYLAND_DISPLAY, "
                     "to the display to show the window on\n",
                     settings.c_str());
        std::fflush(stderr);
        ::_exit(1);
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::mutex mutex_;
    static inline bool holding_ = true;
    static inline std::vector<Held> held_;
};

} // namespace

int main(int argc, char** argv) {
    DisplayOpening displayOpening;
    pagewright::TApplication application(argc, argv);
    DisplayOpening::Opened();
    application.SetTitle(QStringLiteral("Pagewright®"));
    // Lets the desktop match the window to its menu entry and icon.
    application.setDesktopFileName(QStringLiteral("org.pagewright.Pagewright"));
    pagewright::TForm1 Form1;
    Form1.show();
    // The code Terminate ends the loop with is the program's exit status.
    return application.exec();
}
