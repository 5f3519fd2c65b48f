// The error box: its message with the full-stop rule, its caption, icon and button, that an
// error escaping a handler reaches it while the program goes on, and that a control raising an
// event through CallHandlers gets its handler's error as the exception.
#include "WindowTest.h"
#include "controls/FileListBox.h"
#include "controls/FilterComboBox.h"
#include "fileio/InOutError.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <stdexcept>

using namespace pagewright;

namespace {

struct Shown {
    QString message;
    QString caption;
};

// An object whose event handling fails, as a handler not run through Guarded would.
class Failing : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw InOutError(5);
        }
        return QObject::event(event);
    }
};

} // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT

    std::vector<Shown> shown_;

private slots:
    void init() {
        shown_.clear();
        Application()->SetErrorSink([this](const QString& message, const QString& caption) {
            shown_.push_back({message, caption});
        });
    }

    void cleanup() { Application()->SetErrorSink({}); }

    // A full stop is added unless the text is empty or ends in "." or a character below it.
    void fullStopRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("letter") << "File not found"
                                << "File not found.";
        QTest::newRow("digit") << "I/O error 21"
                               << "I/O error 21.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation mark") << "Stop!"
                                          << "Stop!";
        QTest::newRow("closing parenthesis") << "a (b)"
                                             << "a (b)";
        QTest::newRow("comma, below the full stop") << "a,"
                                                    << "a,";
        QTest::newRow("hyphen, just below") << "a-"
                                            << "a-";
        QTest::newRow("blank") << "a "
                               << "a ";
        QTest::newRow("slash, just above") << "a/"
                                           << "a/.";
        QTest::newRow("colon") << "name:"
                               << "name:.";
        QTest::newRow("question mark") << "Why?"
                                       << "Why?.";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only a full stop") << "."
                                          << ".";
    }

    void fullStopRule() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(ErrorBoxMessage(text), message);
    }

    void captionIsTheApplicationTitle() {
        Application()->ShowException(InOutError(2));
        QCOMPARE(shown_.size(), 1u);
        QCOMPARE(shown_[0].caption, QStringLiteral("Pagewright®"));
        QCOMPARE(shown_[0].message, QStringLiteral("File not found."));
    }

    void guardedWorkReachesTheBox() {
        bool after = false;
        Guarded([] { throw std::runtime_error("Disk full"); });
        Guarded([&] { after = true; });
        QCOMPARE(shown_.size(), 1u);
        QCOMPARE(shown_[0].message, QStringLiteral("Disk full."));
        QVERIFY(after);
    }

    // Process with nothing confirmed fails; the box shows it, and the window carries on.
    void handlerErrorReachesTheBoxAndTheProgramGoesOn() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(3);
        form->Button3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Button3, Qt::Key_Return);
        QCOMPARE(shown_.size(), 1u);
        QCOMPARE(shown_[0].message, QStringLiteral("File not found."));
        QCOMPARE(shown_[0].caption, QStringLiteral("Pagewright®"));
        QCOMPARE(form->Label18->Caption(), QStringLiteral("File not processed yet"));
        QCOMPARE(form->Label18->FontColor(), QColor(128, 0, 0));
        QVERIFY(form->Tags().PagePath.empty());
        QVERIFY(form->isVisible());
        // Still taking input: typing a keyword enables Step 2 OK.
        form->TabbedNotebook1->SetPageIndex(1);
        form->Edit1->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(form->Edit1, QStringLiteral("red"));
        QVERIFY(form->Button1->isEnabled());
    }

    // An error that escapes event handling anywhere is caught at the application and shown.
    void errorEscapingAnEventIsShown() {
        Failing failing;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&failing, &event);
        QCOMPARE(shown_.size(), 1u);
        QCOMPARE(shown_[0].message, QStringLiteral("File access denied."));
    }

    // An error that ends a handler of an event raised through CallHandlers comes out of it as
    // the exception it was, once the signal has returned, and no box shows for it there.
    void handlerErrorComesOutOfCallHandlers() {
        QObject sender;
        bool laterHandlerRan = false;
        connect(&sender, &QObject::objectNameChanged, this,
                [] { Guarded([] { throw InOutError(ErrorCode::AccessDenied); }); });
        connect(&sender, &QObject::objectNameChanged, this,
                [&laterHandlerRan] { laterHandlerRan = true; });
        int code = 0;
        try {
            CallHandlers([&sender] { sender.setObjectName(QStringLiteral("raised")); });
        } catch (const InOutError& error) {
            code = error.code();
        }
        QCOMPARE(code, ErrorCode::AccessDenied);
        QVERIFY(laterHandlerRan);
        QVERIFY(shown_.empty());
        // Raised without it, the same handler's error goes to the box as ever.
        sender.setObjectName(QStringLiteral("again"));
        QCOMPARE(shown_.size(), 1u);
        QCOMPARE(shown_[0].message, QStringLiteral("File access denied."));
    }

    // A handler that fails ends a pick of the filter selector: one box, and the file list keeps
    // its masks. A handler that does not fail completes the pick, also when its work let an
    // error of some other event reach the box meanwhile.
    void filterPickEndsOnlyWithItsHandlersError() {
        QTemporaryDir dir; // the file list reads the current directory
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
        for (const bool handlerFails : {true, false}) {
            shown_.clear();
            QWidget page;
            auto* files = new TFileListBox(&page);
            auto* filter = new TFilterComboBox(&page);
            filter->SetFileList(files);
            Failing failing;
            connect(filter, &TFilterComboBox::OnClick, this, [handlerFails, &failing] {
                Guarded([handlerFails, &failing] {
                    QEvent other(QEvent::User);
                    QCoreApplication::sendEvent(&failing, &other);
                    if (handlerFails) {
                        throw InOutError(ErrorCode::FileNotFound);
                    }
                });
            });
            page.show();
            filter->setFocus();
            const QString masks = files->Mask();
            QTest::keyClick(filter, Qt::Key_Down);
            QCOMPARE(filter->currentText(), QStringLiteral("All files (*.*)"));
            if (handlerFails) {
                QCOMPARE(shown_.size(), 2u);
                QCOMPARE(shown_[1].message, QStringLiteral("File not found."));
                QCOMPARE(files->Mask(), masks);
            } else {
                QCOMPARE(shown_.size(), 1u);
                QCOMPARE(files->Mask(), QStringLiteral("*.*"));
            }
            QCOMPARE(shown_[0].message, QStringLiteral("File access denied."));
        }
    }

    // Without a sink the box itself comes up: modal, error icon, the one OK button.
    void theBoxOnScreen() {
        Application()->SetErrorSink({});
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        struct {
            bool seen = false, modal = false;
            QString title, text;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
        } box;
        // Read the box while it is up, then close it, so a failed check cannot leave it open.
        QTimer::singleShot(0, this, [&box] {
            if (auto* up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box = {true,       up->isModal(), up->windowTitle(),
                       up->text(), up->icon(),    up->standardButtons()};
                up->button(QMessageBox::Ok)->click();
            }
        });
        Application()->ShowException(InOutError(21));
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Pagewright®"));
        QCOMPARE(box.text, QStringLiteral("I/O error 21."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.modal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // A long text wraps inside the box, between words and, within a word too long for a line,
    // anywhere; the box lies on the screen (its text scrolls where it is taller than the screen
    // allows) and is wide enough for its caption beside a title bar's buttons. The text is the
    // message as it was. Run on a small screen scaled by 3 as well (see CMakeLists.txt).
    void theBoxKeepsToTheScreen_data() {
        QTest::addColumn<QString>("text");
        QString path;
        for (int level = 0; level < 15; ++level) {
            path += u'/' + QString(250, u'a');
        }
        QTest::newRow("short") << "File not found";
        QTest::newRow("path of 3.8 KB")
            << QStringLiteral("A backup of this page already exists as \"%1\"").arg(path);
        QTest::newRow("one word of 3.8 KB") << QString(3800, u'x');
        QTest::newRow("lines of a name with line breaks") << QStringLiteral(
            "A backup of this page already exists as \"/tmp/site/first line\n"
            "second line\nthird line\nfourth line of the name/pag-bake.htm\"; the page was not "
            "changed");
        QString spaced;
        for (int level = 0; level < 8; ++level) {
            spaced += u'/' + QStringLiteral("my web folder %1 ").arg(level).repeated(10);
        }
        QTest::newRow("path of 1.3 KB with blanks")
            << QStringLiteral("A backup of this page already exists as \"%1\"").arg(spaced);
    }

    void theBoxKeepsToTheScreen() {
        QFETCH(QString, text);
        Application()->SetErrorSink({});
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        struct {
            bool seen = false;
            QRect frame, area;
            QString message, shown;
            int textWidth = 0, textHeight = 0, lineHeight = 0;
            bool wholeAcross = false, wholeDown = false;
        } box;
        QTimer::singleShot(0, this, [&box] {
            if (auto* up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box.seen = true;
                box.frame = up->frameGeometry();
                box.area = up->screen()->availableGeometry();
                box.message = up->text();
                // The text shown: the one label with a text that is on screen.
                for (QLabel* shown : up->findChildren<QLabel*>()) {
                    if (shown->isVisible() && !shown->text().isEmpty()) {
                        box.shown = shown->text();
                        box.textWidth = shown->width();
                        box.textHeight = shown->heightForWidth(shown->width());
                        box.lineHeight = shown->fontMetrics().lineSpacing();
                        // Scrolled down maybe, but never cut at a side.
                        box.wholeAcross =
                            shown->visibleRegion().boundingRect().width() == shown->width();
                        box.wholeDown = shown->visibleRegion() == QRegion(shown->rect());
                    }
                }
                up->button(QMessageBox::Ok)->click();
            }
        });
        Application()->ShowException(std::runtime_error(text.toStdString()));
        QVERIFY(box.seen);
        const QString message = ErrorBoxMessage(text);
        QCOMPARE(box.message, message);
        QVERIFY2(box.area.contains(box.frame), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                              .arg(box.frame.width())
                                                              .arg(box.frame.height())
                                                              .arg(box.frame.x())
                                                              .arg(box.frame.y())));
        QVERIFY(box.frame.width() >= std::min(250, box.area.width()));
        QCOMPARE(box.shown, message);
        QVERIFY(box.textWidth < box.frame.width());
        QVERIFY(box.wholeAcross);
        if (text.size() > 100) {
            QVERIFY(box.textHeight > 3 * box.lineHeight); // wrapped into lines
        }
        // A text that has room for all its lines shows them all, with nothing to scroll.
        if (box.textHeight <= box.area.height() / 2) {
            QVERIFY(box.wholeDown);
        }
    }
};

PAGEWRIGHT_QT_TEST_MAIN(ErrorBoxTest)
#include "ErrorBoxTest.moc"
