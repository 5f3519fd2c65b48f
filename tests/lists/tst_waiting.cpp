// The window while a folder call waits on a mount that answers slowly or not at all (slowfs, in a
// mount namespace of this test's own): from 0.2 s on the cursor is busy, input other than Exit is
// dropped, and Exit (its button, its access key, the window's close) ends the wait at once.
#include "ListTexts.h"
#include "SlowMountTest.h"
#include "controls/Application.h"
#include "controls/Button.h"
#include "controls/DirectoryListBox.h"
#include "controls/FileListBox.h"
#include "fileio/FolderListing.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

using namespace pagewright;

namespace {

using testing::Texts;

// The folder and file lists, and an Exit button that ends the program as the window's does.
struct Window : testing::FolderAndFileLists {
    TButton* exit = new TButton(&page);

    Window() {
        exit->setGeometry(384, 300, 177, 25);
        exit->SetCaption(QStringLiteral("E&xit"));
        QObject::connect(exit, &TButton::OnClick, [] { Application()->Terminate(0); });
        Application()->SetExitButton(exit);
        page.resize(576, 409);
        page.show();
    }
    ~Window() { Application()->SetExitButton(nullptr); }
};

// What one hook call saw: how long the user's key had been waited on, and the cursor.
struct Look {
    qint64 ms;
    bool busy;
};

// How the user asks to end while the window waits.
enum class Ending { AccessKey, ExitClicked, WindowClosed };

} // namespace

Q_DECLARE_METATYPE(Ending)

class WaitingTest : public testing::SlowMountTest {
    Q_OBJECT

public:
    using SlowMountTest::SlowMountTest;

private slots:
    void init();
    void cleanup();

    void aSlowFolderShowsItIsBusyAndExitEndsTheWait_data();
    void aSlowFolderShowsItIsBusyAndExitEndsTheWait();
    void aFolderThatStopsAnsweringCostsOneLimitAKey();

private:
    std::vector<int> exits_;
};

void WaitingTest::init() {
    SetUpSite(QStringLiteral("site"));
    exits_.clear();
    Application()->SetTerminateSink([this](int code) { exits_.push_back(code); });
}

void WaitingTest::cleanup() {
    Application()->SetTerminateSink(nullptr);
    TearDownSite();
}

void WaitingTest::aSlowFolderShowsItIsBusyAndExitEndsTheWait_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("Alt+X") << Ending::AccessKey;
    QTest::newRow("Exit clicked") << Ending::ExitClicked;
    QTest::newRow("the window closed") << Ending::WindowClosed;
}

// A folder of 3,000 pages at 150 ms a request takes seconds to read. Opened by Enter: the cursor
// turns busy after 0.2 s, not before; a key meant for the folder list meanwhile is dropped; the
// ending asked for 0.6 s in ends the wait at once (before the limit), with no error box, the lists
// as they were and the cursor as it was.
void WaitingTest::aSlowFolderShowsItIsBusyAndExitEndsTheWait() {
    QFETCH(Ending, ending);
    testing::SlowMount* slow =
        Mount(QStringLiteral("slow"), {"--files", "3000", "--delay-ms", "150"});
    if (slow == nullptr) {
        QSKIP(skip_.c_str());
    }
    QVERIFY(QDir::setCurrent(Root()));
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.page));
    const int row = int(Texts(*window.dirs).indexOf(QStringLiteral("slow")));
    QVERIFY(row >= 0);
    window.dirs->setFocus();
    window.dirs->setCurrentRow(row);

    QElapsedTimer sincePress;
    std::vector<Look> looks;
    bool asked = false;
    FolderWaitHook ours;
    ours = SetFolderWaitHook([&](std::chrono::milliseconds waited) {
        looks.push_back({sincePress.elapsed(),
                         QGuiApplication::overrideCursor() != nullptr &&
                             QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor});
        if (!asked && sincePress.elapsed() >= 600) {
            asked = true;
            // Posted, as the window system delivers them: they arrive while the window waits.
            QCoreApplication::postEvent(
                window.dirs, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
            const QPointF centre = QRectF(window.exit->rect()).center();
            switch (ending) {
            case Ending::AccessKey:
                QCoreApplication::postEvent(window.dirs,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_X,
                                                          Qt::AltModifier, QStringLiteral("x")));
                break;
            case Ending::ExitClicked:
                for (const QEvent::Type type :
                     {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QCoreApplication::postEvent(
                        window.exit,
                        new QMouseEvent(
                            type, centre, window.exit->mapToGlobal(centre), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
                }
                break;
            case Ending::WindowClosed:
                QCoreApplication::postEvent(&window.page, new QCloseEvent);
                break;
            }
        }
        ours(waited);
    });
    sincePress.start();
    QTest::keyClick(window.dirs, Qt::Key_Return);
    const qint64 took = sincePress.elapsed();
    SetFolderWaitHook(ours);

    QVERIFY2(asked, qPrintable(QStringLiteral("the folder was read in %1 ms").arg(took)));
    QCOMPARE(exits_, std::vector<int>{0});
    // Well before the folder's seconds of answers, or the limit.
    QVERIFY2(took < kFolderAnswerLimit.count(),
             qPrintable(QStringLiteral("the wait ended after %1 ms").arg(took)));
    QVERIFY(errors_.isEmpty());
    QVERIFY(!looks.empty());
    for (const Look& look : looks) {
        if (look.ms < 200) {
            QVERIFY2(!look.busy, qPrintable(QStringLiteral("busy at %1 ms").arg(look.ms)));
        } else if (look.ms > 250) {
            QVERIFY2(look.busy, qPrintable(QStringLiteral("not busy at %1 ms").arg(look.ms)));
        }
    }
    QVERIFY(looks.back().ms > 250);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(window.dirs->Directory(), Root());
    QCOMPARE(window.dirs->SelectedRow(), row); // the key meant for it was dropped
    QCOMPARE(QDir::currentPath(), Root());
    QVERIFY(window.page.isVisible() || ending == Ending::WindowClosed);
}

// The folder shown stops answering. A key in the folder list waits one limit, not one for a look
// at the folder and one more for its re-read, and says so once; then a press on "/" above it opens
// "/" at once.
void WaitingTest::aFolderThatStopsAnsweringCostsOneLimitAKey() {
    testing::SlowMount* share = Mount(QStringLiteral("share"), {"--folders", "2"});
    if (share == nullptr) {
        QSKIP(skip_.c_str());
    }
    QVERIFY(QDir::setCurrent(Path(QStringLiteral("site"))));
    Window window;
    window.dirs->SetDirectory(Path(QStringLiteral("share")));
    window.dirs->setFocus();
    share->Hang();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(window.dirs, Qt::Key_Down);
    const qint64 key = timer.elapsed();
    QVERIFY2(key < kFolderAnswerLimit.count() * 3 / 2, qPrintable(QString::number(key)));
    QCOMPARE(errors_.size(), 1);

    timer.restart();
    QTest::mouseClick(window.dirs->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window.dirs->visualRect(window.dirs->model()->index(0, 0)).center());
    const qint64 press = timer.elapsed();
    QVERIFY2(press < kFolderAnswerLimit.count(), qPrintable(QString::number(press)));
    QCOMPARE(window.dirs->Directory(), QStringLiteral("/"));
    QCOMPARE(errors_.size(), 1);
}

int main(int argc, char** argv) {
    // Before the application object starts a thread: a process with threads cannot change its
    // mount namespace.
    const std::string noNamespace = testing::EnterOwnMountNamespace();
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Pagewright®"));
    WaitingTest test(noNamespace);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_waiting.moc"
