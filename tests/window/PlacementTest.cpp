// Where the window goes when shown: its own place and size where it fits in the screen's
// available area, otherwise moved so that it lies within, and cut to the area where it is larger;
// every button can then still be reached and pressed by keys. Run on a plain screen and on a
// small one scaled by 2 and by 3 (see CMakeLists.txt).
#include "WindowTest.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Presses Tab until the focus is on `target`, at most once round the window.
bool TabTo(QWidget* target) {
    for (int i = 0; i < 64 && QApplication::focusWidget() != target; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Whether `widget` is in view, nothing of it scrolled away or cut by the window, as far as the
// view has room for it.
bool InView(QWidget* widget) {
    const QRegion shown = widget->visibleRegion();
    auto* form = qobject_cast<pagewright::TForm*>(widget->window());
    const QSize room = form != nullptr ? form->VisibleClientRect().size() : widget->size();
    return shown.rectCount() == 1 && shown.boundingRect().size() == widget->size().boundedTo(room);
}

} // namespace

using namespace pagewright;

class PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void fittedFrame_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("fitted");
        const QSize window(584, 436);
        const QRect wanted(QPoint(200, 108), window);
        auto at = [window](int left, int top) { return QRect(QPoint(left, top), window); };
        QTest::newRow("fits") << wanted << QRect(0, 0, 1024, 768) << wanted;
        QTest::newRow("fits to the pixel") << wanted << QRect(0, 0, 784, 544) << wanted;
        QTest::newRow("one pixel too narrow") << wanted << QRect(0, 0, 783, 768) << at(199, 108);
        QTest::newRow("one pixel too low") << wanted << QRect(0, 0, 1024, 543) << at(200, 107);
        QTest::newRow("doubly scaled 1280 x 1024") << wanted << QRect(0, 0, 640, 512) << at(56, 76);
        QTest::newRow("panel at the top, still fits")
            << wanted << QRect(0, 32, 1024, 736) << wanted;
        QTest::newRow("tall panel at the top")
            << wanted << QRect(0, 120, 1024, 648) << at(200, 120);
        QTest::newRow("panel at the left") << wanted << QRect(240, 0, 784, 768) << at(240, 108);
        QTest::newRow("area of a screen to the right")
            << wanted << QRect(1920, 0, 1280, 1024) << at(1920, 108);
        QTest::newRow("larger than the area: cut to it")
            << wanted << QRect(0, 24, 500, 400) << QRect(0, 24, 500, 400);
        QTest::newRow("wider only: cut in width")
            << wanted << QRect(10, 0, 500, 768) << QRect(10, 108, 500, 436);
        QTest::newRow("higher only: cut in height")
            << wanted << QRect(0, 30, 1024, 400) << QRect(200, 30, 584, 400);
        QTest::newRow("trebly scaled 1280 x 1024")
            << wanted << QRect(0, 0, 427, 341) << QRect(0, 0, 427, 341);
    }

    void fittedFrame() {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, fitted);
        QCOMPARE(FittedFrame(frame, area), fitted);
    }

    // On the screen this test runs on: within its available area, at 200,108 and at its own
    // size when it fits there, else as large as fits.
    void shownWithinTheScreen() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        const QRect area = form->screen()->availableGeometry();
        const QRect frame = form->frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(area.width())
                                                      .arg(area.height())));
        // Where it is cut, it fills the room there is but for a pixel clear of each edge at a
        // scale, where the edges are known only to a pixel of the window's. Cut the one way only,
        // it scrolls only that way: it is wider, or higher, by the scroll bar where there is room.
        const QSize room = area.size() - (frame.size() - form->size());
        const auto* scroller = form->findChild<QScrollArea*>();
        QVERIFY(scroller != nullptr);
        const int barWidth = scroller->verticalScrollBar()->sizeHint().width();
        const int barHeight = scroller->horizontalScrollBar()->sizeHint().height();
        auto fitted = [](int own, int shown, int room) {
            return own <= room ? shown == own : shown >= room - 2;
        };
        QVERIFY(fitted(576 + (409 > room.height() ? barWidth : 0), form->width(), room.width()));
        QVERIFY(fitted(409 + (576 > room.width() ? barHeight : 0), form->height(), room.height()));
        const QRect shown = form->VisibleClientRect();
        if (576 + barWidth <= room.width()) {
            QCOMPARE(shown.width(), form->Client()->width());
        }
        if (409 + barHeight <= room.height()) {
            QCOMPARE(shown.height(), form->Client()->height());
        }
        if (area.contains(QRect(QPoint(200, 108), frame.size()))) {
            QCOMPARE(form->pos(), QPoint(200, 108));
        }
    }

    // The bottom bar and its Reset and Exit are wholly in view as the window is shown, and stay
    // so while the page above scrolls to the control with the focus.
    void bottomBarInView() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        auto wholly = [&form](QWidget* control) {
            const QRect inWindow(control->mapTo(&*form, QPoint(0, 0)), control->size());
            return control->isVisible() && form->rect().contains(inWindow) &&
                   control->visibleRegion() == QRegion(control->rect());
        };
        form->TabbedNotebook1->SetPageIndex(1);
        for (QWidget* focused :
             {static_cast<QWidget*>(form->title1), static_cast<QWidget*>(form->Edit12)}) {
            focused->setFocus(Qt::TabFocusReason);
            for (QWidget* control :
                 {static_cast<QWidget*>(form->BitBtn2), static_cast<QWidget*>(form->BitBtn1)}) {
                QVERIFY2(wholly(control),
                         qPrintable(control->objectName() + QStringLiteral(" with ") +
                                    focused->objectName() + QStringLiteral(" focused")));
            }
        }
        QCOMPARE(form->Panel1->width(), form->width());
        QCOMPARE(form->Panel1->geometry().bottom(), form->rect().bottom());
    }

    // Exit, Reset and Process, reached by Tab, come into view and are pressed by the space bar,
    // however little of the window fits on the screen.
    void buttonsInReachByKeys() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        std::vector<QString> errors;
        int exits = 0;
        Application()->SetErrorSink(
            [&errors](const QString& message, const QString&) { errors.push_back(message); });
        Application()->SetTerminateSink([&exits](int) { ++exits; });

        form->title1->SetText(QStringLiteral("typed"));
        QVERIFY(TabTo(form->BitBtn2));
        QVERIFY(InView(form->BitBtn2));
        QTest::keyClick(form->BitBtn2, Qt::Key_Space);
        QCOMPARE(form->title1->Text(),
                 QStringLiteral("Delete this and enter Title here before proceeding"));

        QVERIFY(TabTo(form->TabbedNotebook1->TabStrip()));
        QVERIFY(InView(form->TabbedNotebook1->TabStrip()));
        QTest::keyClick(form->TabbedNotebook1->TabStrip(), Qt::Key_Left);
        QCOMPARE(form->TabbedNotebook1->PageIndex(), 3);
        QVERIFY(TabTo(form->Button3));
        QVERIFY(InView(form->Button3));
        QTest::keyClick(form->Button3, Qt::Key_Space);
        // No page was chosen: Process reports that there is none.
        QCOMPARE(errors, std::vector<QString>{QStringLiteral("File not found.")});

        QVERIFY(TabTo(form->BitBtn1));
        QVERIFY(InView(form->BitBtn1));
        QTest::keyClick(form->BitBtn1, Qt::Key_Space);
        QCOMPARE(exits, 1);
        Application()->SetErrorSink({});
        Application()->SetTerminateSink({});
    }

    // A control given the focus otherwise than by Tab (a click on the part of it in view, the
    // program) comes wholly into view as well.
    void focusedControlInView() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        for (QWidget* control :
             {static_cast<QWidget*>(form->Edit12), static_cast<QWidget*>(form->Edit1),
              static_cast<QWidget*>(form->title1)}) {
            control->setFocus(Qt::MouseFocusReason);
            QVERIFY2(InView(control), qPrintable(control->objectName()));
        }
    }

    // Typing moves the caret; the part of the input where it is stays in view at every key, also
    // in an input wider or higher than the view (the description at a scale of 3). Lines typed
    // one after the other, with Enter between.
    void caretInViewWhileTyping_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("lines");
        const QString words = QStringLiteral("a description that goes on for a long while ");
        QTest::newRow("description, one long line") << 2 << "Memo1" << QStringList{words + words};
        QTest::newRow("description, many lines")
            << 2 << "Memo1" << QStringList{"one", "two", "three", "four", "five", "six", "seven"};
        QTest::newRow("title") << 1 << "title1" << QStringList{words + words};
        QTest::newRow("last keyword") << 1 << "Edit12" << QStringList{words};
    }

    void caretInViewWhileTyping() {
        QFETCH(int, page);
        QFETCH(QString, input);
        QFETCH(QStringList, lines);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(page);
        auto* control = form->findChild<QWidget*>(input);
        QVERIFY(control != nullptr);
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(control, Qt::Key_Delete);
        for (const QString& line : lines) {
            if (&line != &lines.front()) {
                QTest::keyClick(control, Qt::Key_Return);
            }
            for (const QChar typed : line) {
                QTest::keyClicks(control, QString(typed));
                // Where the caret is drawn: a one-line input scrolls its text only as it paints,
                // and till then may tell a caret beyond its end.
                // The caret is the line down the middle of the rectangle told for it.
                control->repaint();
                const QRect told = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                const QRect caret(told.center().x(), told.top(), 1, told.height());
                const QRect inClient(control->mapTo(form->Client(), caret.topLeft()), caret.size());
                const QRect shown = form->VisibleClientRect();
                QVERIFY2(caret.isValid() && shown.contains(inClient),
                         qPrintable(QStringLiteral("caret at %1,%2, in view %3,%4 %5x%6")
                                        .arg(inClient.x())
                                        .arg(inClient.y())
                                        .arg(shown.x())
                                        .arg(shown.y())
                                        .arg(shown.width())
                                        .arg(shown.height())));
            }
        }
    }
};

PAGEWRIGHT_QT_TEST_MAIN(PlacementTest)
#include "PlacementTest.moc"
