// Exit for real, without the test seam: the message loop returns with code 0 as soon as the
// handler does, the window goes, and input queued behind the press reaches nothing.
#include "WindowTest.h"

#include <QKeyEvent>
#include <QTimer>

using namespace pagewright;

class ExitTest : public QObject {
    Q_OBJECT

private slots:
    // The loop can be left once per process, so this is the only test here.
    void exitEndsTheLoopAtOnce() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        form->title1->setFocus(Qt::MouseFocusReason);
        form->title1->SetText(QStringLiteral("kept"));
        form->title1->end(false);
        QTimer::singleShot(0, form.operator->(), [&form] {
            // Keys already typed after Exit, waiting in the queue.
            for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QCoreApplication::postEvent(
                    form->title1,
                    new QKeyEvent(type, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
                QCoreApplication::postEvent(
                    form->title1,
                    new QKeyEvent(type, Qt::Key_R, Qt::AltModifier, QStringLiteral("r")));
            }
            form->BitBtn1->Click();
        });
        // Should Exit fail to end the loop, this ends it with another code.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->title1->Text(), QStringLiteral("kept"));
    }
};

PAGEWRIGHT_QT_TEST_MAIN(ExitTest)
#include "ExitTest.moc"
