#include "controls/Application.h"

#include "controls/Fonts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace pagewright {

namespace {

TApplication* theApplication = nullptr;

// The error box's width at least, so that a window manager's title bar shows the whole caption
// beside its buttons.
constexpr int kErrorBoxMinimumWidth = 250;
// The widest its text is laid out, before it wraps.
constexpr int kErrorTextWidth = 400;

// The error box's text, read-only. It wraps between words and, within a word too long for a line
// (a long path), anywhere; a text taller than half the screen scrolls.
class ErrorText : public QTextEdit {
public:
    ErrorText(const QString& text, const QRect& area, QWidget* parent)
        : QTextEdit(parent), widest_(std::min(kErrorTextWidth, area.width() / 2)),
          tallest_(area.height() / 2) {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        // Shown as a label of the box is, on the box's own ground.
        QPalette colours = palette();
        colours.setColor(QPalette::Base, colours.color(QPalette::Window));
        colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
        setPalette(colours);
        setPlainText(text);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::min(tallest_, HeightAt(width)); }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override {
        int oneLine = 0;
        for (const QString& line : toPlainText().split(u'\n')) {
            oneLine = std::max(oneLine, fontMetrics().horizontalAdvance(line) + 1);
        }
        const int width = std::min(widest_, oneLine);
        return {width, heightForWidth(width)};
    }

private:
    int HeightAt(int width) const {
        QTextDocument laidOut;
        laidOut.setDefaultFont(font());
        laidOut.setDocumentMargin(0);
        QTextOption option = laidOut.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        laidOut.setDefaultTextOption(option);
        laidOut.setPlainText(toPlainText());
        laidOut.setTextWidth(width);
        return int(std::ceil(laidOut.size().height())) + 1;
    }

    int widest_;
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
    grid->addWidget(new ErrorText(message, area, &box), row, column, rows, columns);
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
