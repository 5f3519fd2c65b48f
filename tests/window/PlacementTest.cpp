// Where the window goes when shown: its own place where it fits in the screen's available area,
// otherwise moved, never resized, so that it lies within. Run on a plain screen and on a small,
// doubly scaled one (see CMakeLists.txt).
#include "WindowTest.h"

#include <QScreen>

using namespace pagewright;

class PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void fittedPosition_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("place");
        const QSize window(584, 436);
        const QRect wanted(QPoint(200, 108), window);
        QTest::newRow("fits") << wanted << QRect(0, 0, 1024, 768) << QPoint(200, 108);
        QTest::newRow("fits to the pixel") << wanted << QRect(0, 0, 784, 544) << QPoint(200, 108);
        QTest::newRow("one pixel too narrow")
            << wanted << QRect(0, 0, 783, 768) << QPoint(199, 108);
        QTest::newRow("one pixel too low") << wanted << QRect(0, 0, 1024, 543) << QPoint(200, 107);
        QTest::newRow("doubly scaled 1280 x 1024")
            << wanted << QRect(0, 0, 640, 512) << QPoint(56, 76);
        QTest::newRow("panel at the top, still fits")
            << wanted << QRect(0, 32, 1024, 736) << QPoint(200, 108);
        QTest::newRow("tall panel at the top")
            << wanted << QRect(0, 120, 1024, 648) << QPoint(200, 120);
        QTest::newRow("panel at the left") << wanted << QRect(240, 0, 784, 768) << QPoint(240, 108);
        QTest::newRow("area of a screen to the right")
            << wanted << QRect(1920, 0, 1280, 1024) << QPoint(1920, 108);
        QTest::newRow("larger than the area: its top left")
            << wanted << QRect(0, 24, 500, 400) << QPoint(0, 24);
        QTest::newRow("wider only") << wanted << QRect(10, 0, 500, 768) << QPoint(10, 108);
    }

    void fittedPosition() {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QCOMPARE(FittedPosition(frame, area), place);
    }

    // On the screen this test runs on: within its available area, at 200,108 when the window
    // fits there, and at its own size either way.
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
        QCOMPARE(form->size(), QSize(576, 409));
        if (area.contains(QRect(QPoint(200, 108), frame.size()))) {
            QCOMPARE(form->pos(), QPoint(200, 108));
        }
    }
};

PAGEWRIGHT_QT_TEST_MAIN(PlacementTest)
#include "PlacementTest.moc"
