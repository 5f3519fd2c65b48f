// The wizard's steps before Process: the starting state, the OK buttons and status labels as the
// user works, Reset, the Step 1 lists' keys, re-reads and failures, and Exit.
#include "../lists/Unprivileged.h"
#include "Wizard.h"

#include <QScopeGuard>
#include <sys/stat.h>

using namespace wizardtest;

namespace {

const QString TitlePrompt = QStringLiteral("Delete this and enter Title here before proceeding");

std::vector<pagewright::TEdit*> KeywordInputs(const TForm1& form) {
    return {form.Edit1, form.Edit2, form.Edit3, form.Edit4,  form.Edit5,  form.Edit6,
            form.Edit7, form.Edit8, form.Edit9, form.Edit10, form.Edit11, form.Edit12};
}

} // namespace

class StepsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Workspace> ws_;

private slots:
    void initTestCase() { pagewright::testing::GiveUpRootInChild(); }

    void init() {
        ws_ = std::make_unique<Workspace>();
        QVERIFY(ws_->Valid());
        QVERIFY(ws_->Write("index.html", "<body>\r\n"));
        QVERIFY(ws_->Write("page.htm", "<body>\r\n"));
        QVERIFY(ws_->Write("sub/inner.htm", "<body>\r\n"));
        QVERIFY(ws_->MakeDir("other"));
    }
    void cleanup() { ws_.reset(); }

    void startingState() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(!form.BitBtn3->isEnabled());
        QVERIFY(!form.Button1->isEnabled());
        QVERIFY(form.Button2->isEnabled());
        QVERIFY(form.Button3->isEnabled());
        QVERIFY(form.BitBtn1->isEnabled());
        QVERIFY(form.BitBtn2->isEnabled());
        QCOMPARE(form.Label16->Caption(), QStringLiteral("Click to select file and press OK"));
        QCOMPARE(form.Label17->Caption(), QStringLiteral("Description not stored yet"));
        QCOMPARE(form.Label18->Caption(), QStringLiteral("File not processed yet"));
        for (pagewright::TLabel* status : {form.Label16, form.Label17, form.Label18}) {
            QCOMPARE(status->FontColor(), Maroon);
        }
        QCOMPARE(form.Memo1->Text(), QString());
        QCOMPARE(form.title1->Text(), TitlePrompt);
        const pagewright::TagData& tags = form.Tags();
        QVERIFY(tags.PagePath.empty() && tags.Title.empty() && tags.Keywords.empty() &&
                tags.Description.empty());
        QCOMPARE(ws_->boxes.size(), 0u);
    }

    // Each OK is enabled by its step's inputs and disabled by its own press.
    void okButtons() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());

        // Step 1: a file enables OK (Label16 stays), a directory disables it, a file again.
        QVERIFY(ClickEntry(form.FileListBox1, "page.htm"));
        QVERIFY(form.BitBtn3->isEnabled());
        QCOMPARE(form.Label16->Caption(), QStringLiteral("Click to select file and press OK"));
        QCOMPARE(form.Label16->FontColor(), Maroon);
        // The directory's click re-reads the file list: a page written meanwhile shows up.
        QVERIFY(ws_->Write("added.htm", "<body>\r\n"));
        QVERIFY(ClickEntry(form.DirectoryListBox1, "sub"));
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        QCOMPARE(form.Label16->FontColor(), Navy);
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Root());
        QCOMPARE(Entries(form.FileListBox1), QStringList({"added.htm", "index.html", "page.htm"}));
        QCOMPARE(SelectedEntry(form.FileListBox1), QString());
        QVERIFY(ClickEntry(form.FileListBox1, "index.html"));
        QVERIFY(form.BitBtn3->isEnabled());
        Click(form.BitBtn3);
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(form.Tags().PagePath, ws_->Path("index.html").toStdString());

        // Step 2: the title and keyword 2 leave OK disabled; keyword 1 enables it.
        ShowStep(form, 1);
        QVERIFY(TabTo(form.title1));
        Type("A title");
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        QCOMPARE(Focused(), form.Edit2);
        Type("second");
        QVERIFY(!form.Button1->isEnabled());
        Key(Qt::Key_Return); // the default button is disabled: nothing is stored
        QVERIFY(form.Tags().Title.empty());
        Click(form.Edit1);
        Type("first");
        QVERIFY(form.Button1->isEnabled());
        Click(form.Button1);
        QVERIFY(!form.Button1->isEnabled());
        QCOMPARE(form.Tags().Title, std::string("A title"));
        QCOMPARE(form.Tags().Keywords, std::string("first,second"));
        // Any change of keyword 1 counts, also one that empties it.
        Click(form.Edit1);
        Key(Qt::Key_End);
        for (int i = 0; i < 5; ++i) {
            Key(Qt::Key_Backspace);
        }
        QCOMPARE(form.Edit1->Text(), QString());
        QVERIFY(form.Button1->isEnabled());

        // Step 3: enabled from the start, disabled by OK, enabled again by typing.
        ShowStep(form, 2);
        QVERIFY(form.Button2->isEnabled());
        Click(form.Button2);
        QVERIFY(!form.Button2->isEnabled());
        QCOMPARE(form.Label17->Caption(), QStringLiteral("Description stored in memory"));
        QCOMPARE(form.Label17->FontColor(), Navy);
        Click(form.Memo1->viewport());
        Type("d");
        QVERIFY(form.Button2->isEnabled());
        // Step 3 confirmed again: the status stays in its done state.
        Click(form.Button2);
        QCOMPARE(form.Tags().Description, std::string("d"));
        QCOMPARE(form.Label17->Caption(), QStringLiteral("Description stored in memory"));
        QCOMPARE(ws_->boxes.size(), 0u);
    }

    // Selections made with the arrow keys count as the mouse's do.
    void keysSelectEntries() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(TabTo(form.FileListBox1));
        Key(Qt::Key_Down);
        QVERIFY(!SelectedEntry(form.FileListBox1).isEmpty());
        QVERIFY(form.BitBtn3->isEnabled());
        QCOMPARE(form.Label16->FontColor(), Maroon);
        Key(Qt::Key_Return); // the default button, Step 1 OK
        QCOMPARE(form.Tags().PagePath, ws_->Path(SelectedEntry(form.FileListBox1)).toStdString());
        QVERIFY(!form.BitBtn3->isEnabled());

        Key(Qt::Key_End);
        QCOMPARE(SelectedEntry(form.FileListBox1), QStringLiteral("page.htm"));
        QVERIFY(form.BitBtn3->isEnabled());
        QVERIFY(TabTo(form.DirectoryListBox1, true));
        Key(Qt::Key_End);
        QCOMPARE(SelectedEntry(form.DirectoryListBox1), QStringLiteral("sub"));
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        QCOMPARE(form.Label16->FontColor(), Navy);
        QCOMPARE(SelectedEntry(form.FileListBox1), QString());
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Root());
    }

    // A click below the last entry selects nothing and takes nothing away: Step 1 OK then stores
    // the page still selected, and the directory list keeps its entry for Enter.
    void clickBelowTheEntriesKeepsTheSelection() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ClickEntry(form.FileListBox1, "page.htm"));
        QWidget* fileArea = form.FileListBox1->viewport();
        QTest::mouseClick(fileArea, Qt::LeftButton, {}, QPoint(10, fileArea->height() - 5));
        QCOMPARE(SelectedEntry(form.FileListBox1), QStringLiteral("page.htm"));
        QVERIFY(form.BitBtn3->isEnabled());
        Click(form.BitBtn3);
        QCOMPARE(form.Tags().PagePath, ws_->Path("page.htm").toStdString());

        QVERIFY(ClickEntry(form.DirectoryListBox1, "sub"));
        QWidget* dirArea = form.DirectoryListBox1->viewport();
        QTest::mouseClick(dirArea, Qt::LeftButton, {}, QPoint(10, dirArea->height() - 5));
        QCOMPARE(SelectedEntry(form.DirectoryListBox1), QStringLiteral("sub"));
    }

    // A new directory from the drive selector is a change of directory, not a selection in the
    // directory list: the file list follows, Label16 and Step 1 OK stay as they were.
    void drivePickChangesDirectory() {
        QVERIFY(ws_->Write("vol/on-volume.htm", "<body>\r\n"));
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        const auto volume = [](const QString& mountPoint, const QString& device) {
            pagewright::Volume v;
            v.mountPoint = QFile::encodeName(mountPoint).toStdString();
            v.source = device.toStdString();
            v.fsType = "ext4";
            return v;
        };
        form.DriveComboBox1->SetVolumes(
            {volume("/", "/dev/sda1"), volume(ws_->Path("vol"), "/dev/sdb1")});
        QVERIFY(ClickEntry(form.FileListBox1, "page.htm"));
        QVERIFY(TabTo(form.DriveComboBox1, true));
        Key(Qt::Key_Down);
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Path("vol"));
        QCOMPARE(Entries(form.FileListBox1), QStringList({"on-volume.htm"}));
        QCOMPARE(SelectedEntry(form.FileListBox1), QString());
        QCOMPARE(form.Label16->Caption(), QStringLiteral("Click to select file and press OK"));
        QCOMPARE(form.Label16->FontColor(), Maroon);
        QVERIFY(form.BitBtn3->isEnabled());
        Click(form.BitBtn3);
        QVERIFY(form.Tags().PagePath.empty());
        QCOMPARE(ws_->boxes.size(), 0u);
    }

    // Picking a filter entry re-reads the file list with its masks; the selection goes, Step 1
    // OK stays as it was.
    void filterPick() {
        QVERIFY(ws_->Write("notes.txt", "text"));
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QCOMPARE(Entries(form.FileListBox1), QStringList({"index.html", "page.htm"}));
        QVERIFY(ClickEntry(form.FileListBox1, "page.htm"));
        QVERIFY(TabTo(form.FilterComboBox1, true));
        Key(Qt::Key_Down);
        QCOMPARE(form.FilterComboBox1->currentText(), QStringLiteral("All files (*.*)"));
        QCOMPARE(Entries(form.FileListBox1), QStringList({"index.html", "notes.txt", "page.htm"}));
        QCOMPARE(SelectedEntry(form.FileListBox1), QString());
        QVERIFY(form.BitBtn3->isEnabled());
        Key(Qt::Key_Up);
        QCOMPARE(Entries(form.FileListBox1), QStringList({"index.html", "page.htm"}));
        QCOMPARE(ws_->boxes.size(), 0u);
    }

    // The directory shown is removed, then a filter entry picked: the pick handler's re-read
    // fails and ends the pick, so one box shows and the file list keeps what it showed, masks too.
    void failedFilterPickShowsOneBox() {
        QVERIFY(ws_->Write("shown/page.htm", "<body>\r\n"));
        QVERIFY(ws_->Write("shown/notes.txt", "text"));
        TForm1& form = ws_->Open(ws_->Path("shown"));
        QVERIFY(ws_->Active());
        const QStringList files = Entries(form.FileListBox1);
        const QString mask = form.FileListBox1->Mask();
        QVERIFY(QDir(ws_->Path("shown")).removeRecursively());

        QVERIFY(TabTo(form.FilterComboBox1, true));
        Key(Qt::Key_Down);
        QCOMPARE(ws_->boxes.size(), 1u);
        QCOMPARE(ws_->boxes[0].message, QStringLiteral("File not found."));
        QCOMPARE(Entries(form.FileListBox1), files);
        QCOMPARE(form.FileListBox1->Mask(), mask);
    }

    // Reset clears path, title and keywords and the inputs; it keeps the description, the lists'
    // selection, Step 1 OK and the statuses; emptying inputs that held text enables their OK.
    void resetClearsAndKeeps() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ClickEntry(form.DirectoryListBox1, "other"));
        QVERIFY(ConfirmPage(form, "index.html"));
        QVERIFY(ConfirmTitleAndKeywords(form, "Title",
                                        {"k1", "k2", "", "", "", "", "", "", "", "", "", "k12"}));
        ConfirmDescription(form, "Stays\nhere");
        Process(form);
        QCOMPARE(ws_->boxes.size(), 0u);
        const QString done = form.Label18->Caption();
        QVERIFY(ClickEntry(form.FileListBox1, "page.htm")); // Step 1 OK enabled again
        QVERIFY(!form.Button1->isEnabled());
        QVERIFY(!form.Button2->isEnabled());

        ShowStep(form, 1);
        Click(form.BitBtn2);
        const pagewright::TagData& tags = form.Tags();
        QVERIFY(tags.PagePath.empty());
        QVERIFY(tags.Title.empty());
        QVERIFY(tags.Keywords.empty());
        QCOMPARE(tags.Description, std::string("Stays\r\nhere"));
        QCOMPARE(form.title1->Text(), TitlePrompt);
        for (pagewright::TEdit* edit : KeywordInputs(form)) {
            QCOMPARE(edit->Text(), QString());
        }
        QCOMPARE(form.Memo1->Text(), QString());
        QVERIFY(form.Button1->isEnabled());
        QVERIFY(form.Button2->isEnabled());
        QVERIFY(form.BitBtn3->isEnabled());
        QCOMPARE(SelectedEntry(form.FileListBox1), QStringLiteral("page.htm"));
        QCOMPARE(SelectedEntry(form.DirectoryListBox1), QStringLiteral("other"));
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        QCOMPARE(form.Label16->FontColor(), Navy);
        QCOMPARE(form.Label17->Caption(), QStringLiteral("Description stored in memory"));
        QCOMPARE(form.Label17->FontColor(), Navy);
        QCOMPARE(form.Label18->Caption(), done);
        QCOMPARE(form.Label18->FontColor(), Navy);
    }

    // With Edit1 and Memo1 already empty, Reset changes nothing in the OK buttons.
    void resetWithEmptyInputsLeavesButtons_data() {
        QTest::addColumn<bool>("step2Enabled");
        QTest::addColumn<bool>("step3Enabled");
        QTest::newRow("both disabled") << false << false;
        QTest::newRow("both enabled") << true << true;
    }

    void resetWithEmptyInputsLeavesButtons() {
        QFETCH(bool, step2Enabled);
        QFETCH(bool, step3Enabled);
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        if (step2Enabled) {
            // Typed and taken back: Edit1 empty, its OK enabled.
            ShowStep(form, 1);
            Click(form.Edit1);
            Type("x");
            Key(Qt::Key_Backspace);
        }
        if (!step3Enabled) {
            ShowStep(form, 2);
            Click(form.Button2);
        }
        QCOMPARE(form.Edit1->Text(), QString());
        QCOMPARE(form.Memo1->Text(), QString());
        QCOMPARE(form.Button1->isEnabled(), step2Enabled);
        QCOMPARE(form.Button2->isEnabled(), step3Enabled);
        Click(form.BitBtn2);
        QCOMPARE(form.Button1->isEnabled(), step2Enabled);
        QCOMPARE(form.Button2->isEnabled(), step3Enabled);
    }

    // The second confirmation of Step 2 replaces title and keywords.
    void step2ConfirmedTwice() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ConfirmTitleAndKeywords(form, "First", {"a", "b", "c"}));
        QCOMPARE(form.Tags().Keywords, std::string("a,b,c"));
        QVERIFY(ConfirmTitleAndKeywords(form, "Second", {"z", "", "y"}));
        QCOMPARE(form.Edit2->Text(), QStringLiteral("b"));
        QCOMPARE(form.Tags().Title, std::string("Second"));
        QCOMPARE(form.Tags().Keywords, std::string("z,b,y"));
        // Confirmed with the prompt still in place, it is the title.
        Click(form.BitBtn2);
        ShowStep(form, 1);
        Click(form.Edit1);
        Type("only");
        Click(form.Button1);
        QCOMPARE(form.Tags().Title, TitlePrompt.toStdString());
        QCOMPARE(form.Tags().Keywords, std::string("only"));
    }

    // Enter in the directory list while Step 1 OK is enabled presses OK; once OK is disabled,
    // Enter opens the selected directory.
    void enterInDirectoryList() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ClickEntry(form.DirectoryListBox1, "sub"));
        QVERIFY(ClickEntry(form.FileListBox1, "page.htm"));
        QVERIFY(form.BitBtn3->isEnabled());
        QCOMPARE(Focused(), form.FileListBox1);
        QVERIFY(TabTo(form.DirectoryListBox1, true));
        QCOMPARE(SelectedEntry(form.DirectoryListBox1), QStringLiteral("sub"));

        Key(Qt::Key_Return);
        QCOMPARE(form.Tags().PagePath, ws_->Path("page.htm").toStdString());
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Root());
        QCOMPARE(form.FileListBox1->Directory(), ws_->Root());
        QCOMPARE(QDir::currentPath(), ws_->Root());

        Key(Qt::Key_Return);
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Path("sub"));
        QCOMPARE(Entries(form.FileListBox1), QStringList({"inner.htm"}));
        QCOMPARE(QDir::currentPath(), ws_->Path("sub"));
        QCOMPARE(form.Tags().PagePath, ws_->Path("page.htm").toStdString());
        QCOMPARE(ws_->boxes.size(), 0u);
    }

    // Dropping the filter selector down re-reads the file list, which loses its selection but
    // leaves Step 1 OK enabled: OK then stores an empty path.
    void filterDropDownThenOk() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ConfirmPage(form, "page.htm"));
        QVERIFY(!form.Tags().PagePath.empty());
        QVERIFY(ClickEntry(form.FileListBox1, "index.html"));
        QVERIFY(form.BitBtn3->isEnabled());

        QVERIFY(ws_->Write("added.htm", "<body>\r\n"));
        Click(form.FilterComboBox1);
        QCOMPARE(SelectedEntry(form.FileListBox1), QString());
        QCOMPARE(Entries(form.FileListBox1), QStringList({"added.htm", "index.html", "page.htm"}));
        form.FilterComboBox1->hidePopup();
        QVERIFY(form.BitBtn3->isEnabled());
        Click(form.BitBtn3);
        QVERIFY(form.Tags().PagePath.empty());
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(ws_->boxes.size(), 0u);
    }

    // A directory removed after the lists showed it: opening it shows the error and the lists
    // keep what they showed.
    void removedDirectoryIsReported() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ClickEntry(form.DirectoryListBox1, "sub"));
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        const QStringList dirs = Entries(form.DirectoryListBox1);
        const QStringList files = Entries(form.FileListBox1);
        QVERIFY(QDir(ws_->Path("sub")).removeRecursively());

        QVERIFY(DoubleClickEntry(form.DirectoryListBox1, "sub"));
        QCOMPARE(ws_->boxes.size(), 1u);
        QCOMPARE(ws_->boxes[0].message, QStringLiteral("File not found."));
        QCOMPARE(ws_->boxes[0].caption, QStringLiteral("Pagewright®"));
        QCOMPARE(Entries(form.DirectoryListBox1), dirs);
        QCOMPARE(Entries(form.FileListBox1), files);
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Root());
        QCOMPARE(form.FileListBox1->Directory(), ws_->Root());
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        QCOMPARE(form.Label16->FontColor(), Navy);
    }

    // The directory shown is removed: selecting an entry below it fails at the file list's
    // re-read, so the handler ends there and Label16 stays in its start state.
    void removedShownDirectoryEndsTheHandler() {
        QVERIFY(ws_->MakeDir("shown/inside"));
        QVERIFY(ws_->Write("shown/page.htm", "<body>\r\n"));
        TForm1& form = ws_->Open(ws_->Path("shown"));
        QVERIFY(ws_->Active());
        QVERIFY(ClickEntry(form.FileListBox1, "page.htm"));
        QVERIFY(form.BitBtn3->isEnabled());
        const QStringList files = Entries(form.FileListBox1);
        QVERIFY(QDir(ws_->Path("shown")).removeRecursively());

        QVERIFY(ClickEntry(form.DirectoryListBox1, QStringLiteral("inside")));
        QCOMPARE(ws_->boxes.size(), 1u);
        QCOMPARE(ws_->boxes[0].caption, QStringLiteral("Pagewright®"));
        QVERIFY(!form.BitBtn3->isEnabled()); // done before the re-read
        QCOMPARE(Entries(form.FileListBox1), files);
        QCOMPARE(form.Label16->Caption(), QStringLiteral("Click to select file and press OK"));
        QCOMPARE(form.Label16->FontColor(), Maroon);
    }

    // Started in a directory removed meanwhile: one box says so, and the folder list shows the
    // path it had, to climb out of by keys; the arrows raise no more boxes, and Enter opens the
    // folder landed on.
    void startInARemovedDirectory() {
        QVERIFY(ws_->MakeDir("gone"));
        QVERIFY(QDir::setCurrent(ws_->Path("gone")));
        QVERIFY(QDir().rmdir(ws_->Path("gone")));
        TForm1& form = ws_->Open(ws_->Path("gone"));
        QVERIFY(ws_->Active());
        QCOMPARE(ws_->boxes.size(), 1u);
        QCOMPARE(ws_->boxes[0].message, QStringLiteral("File not found."));
        QCOMPARE(form.FileListBox1->count(), 0);
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Path("gone"));
        QCOMPARE(Entries(form.DirectoryListBox1).back(), QStringLiteral("gone"));
        QVERIFY(TabTo(form.DirectoryListBox1));
        Key(Qt::Key_Up);
        Key(Qt::Key_Up);
        Key(Qt::Key_Down);
        QCOMPARE(SelectedEntry(form.DirectoryListBox1), QFileInfo(ws_->Root()).fileName());
        QCOMPARE(ws_->boxes.size(), 1u);
        Key(Qt::Key_Return);
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Root());
        QCOMPARE(Entries(form.FileListBox1), QStringList({"index.html", "page.htm"}));
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        QCOMPARE(ws_->boxes.size(), 1u);
    }

    // The folder shown is removed: moving through the folder list by keys raises one box, not
    // one a key, and Enter opens the folder landed on.
    void arrowsInARemovedFolderRaiseOneBox() {
        QVERIFY(ws_->Write("shown/below/page.htm", "<body>\r\n"));
        TForm1& form = ws_->Open(ws_->Path("shown/below"));
        QVERIFY(ws_->Active());
        QVERIFY(QDir(ws_->Path("shown/below")).removeRecursively());
        QVERIFY(TabTo(form.DirectoryListBox1));
        Key(Qt::Key_Up);
        Key(Qt::Key_Up);
        Key(Qt::Key_Down);
        QCOMPARE(ws_->boxes.size(), 1u);
        QCOMPARE(ws_->boxes[0].message, QStringLiteral("File not found."));
        QCOMPARE(SelectedEntry(form.DirectoryListBox1), QStringLiteral("shown"));
        Key(Qt::Key_Return);
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Path("shown"));
        QCOMPARE(form.FileListBox1->Directory(), ws_->Path("shown"));
        QCOMPARE(QDir::currentPath(), ws_->Path("shown"));
        QCOMPARE(Entries(form.DirectoryListBox1).back(), QStringLiteral("shown"));
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        QCOMPARE(ws_->boxes.size(), 1u);

        // Made again, entered, and removed again: that is reported once more.
        QVERIFY(ws_->MakeDir("shown/below"));
        form.DirectoryListBox1->SetDirectory(ws_->Path("shown/below"));
        QVERIFY(QDir(ws_->Path("shown/below")).removeRecursively());
        Key(Qt::Key_Up);
        Key(Qt::Key_Up);
        QCOMPARE(ws_->boxes.size(), 2u);
    }

    // Started where the user may enter but not read (mode 0311): one box, then the window with
    // an empty file list and the path to climb out by, and the program goes on.
    void startInAnUnreadableDirectory() {
        if (!pagewright::testing::InUnprivilegedChild()) {
            QVERIFY(pagewright::testing::PassesInUnprivilegedChild());
            return;
        }
        QVERIFY(ws_->Write("locked/page.htm", "<body>\r\n"));
        const QByteArray locked = QFile::encodeName(ws_->Path("locked"));
        QVERIFY(::chmod(locked.constData(), 0311) == 0);
        // Given back on the way out, whatever happened, so that the folder can be removed.
        const auto unlock = qScopeGuard([&] { (void)::chmod(locked.constData(), 0755); });
        TForm1& form = ws_->Open(ws_->Path("locked"));
        QVERIFY(ws_->Active());
        QCOMPARE(ws_->boxes.size(), 1u);
        QCOMPARE(ws_->boxes[0].message, QStringLiteral("File access denied."));
        QCOMPARE(form.FileListBox1->count(), 0);
        QCOMPARE(form.FileListBox1->Directory(), ws_->Path("locked"));
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Path("locked"));
        QCOMPARE(Entries(form.DirectoryListBox1).back(), QStringLiteral("locked"));
        form.DirectoryListBox1->SetDirectory(ws_->Root());
        QCOMPARE(Entries(form.FileListBox1), QStringList({"index.html", "page.htm"}));
        QCOMPARE(ws_->boxes.size(), 1u);
    }

    // The folder shown is removed or made unreadable: a double click on a folder above it opens
    // that folder, on the first try, although an error box is modal.
    void doubleClickLeavesAFolderGone_data() {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("twoLevelsUp");
        QTest::newRow("removed, its parent") << false << false;
        QTest::newRow("removed, two levels up") << false << true;
        QTest::newRow("made unreadable, its parent") << true << false;
    }

    void doubleClickLeavesAFolderGone() {
        QFETCH(bool, unreadable);
        QFETCH(bool, twoLevelsUp);
        if (unreadable && !pagewright::testing::InUnprivilegedChild()) {
            QVERIFY(pagewright::testing::PassesInUnprivilegedChild());
            return;
        }
        QVERIFY(ws_->Write("shown/below/page.htm", "<body>\r\n"));
        const QString below = ws_->Path("shown/below");
        TForm1& form = ws_->Open(below);
        QVERIFY(ws_->Active());
        if (unreadable) {
            QVERIFY(::chmod(QFile::encodeName(below).constData(), 0311) == 0);
        } else {
            QVERIFY(QDir(below).removeRecursively());
        }
        const auto unlock = qScopeGuard([&] {
            if (unreadable) {
                (void)::chmod(QFile::encodeName(below).constData(), 0755);
            }
        });
        const QString target = twoLevelsUp ? ws_->Root() : ws_->Path("shown");
        QVERIFY(
            DoubleClickEntryPastBoxes(*ws_, form.DirectoryListBox1, QFileInfo(target).fileName()));
        QCOMPARE(form.DirectoryListBox1->Directory(), target);
        QCOMPARE(form.FileListBox1->Directory(), target);
        QCOMPARE(QDir::currentPath(), target);
        QCOMPARE(ws_->boxes.size(), 0u);
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
    }

    // Tabbed into a file list of one page, every key that moves in a list selects the entry it
    // lands on, also the one that was current already, and so enables Step 1 OK.
    void navigationKeysSelect_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Home") << int(Qt::Key_Home);
        QTest::newRow("End") << int(Qt::Key_End);
        QTest::newRow("Page Up") << int(Qt::Key_PageUp);
        QTest::newRow("Page Down") << int(Qt::Key_PageDown);
        QTest::newRow("Up") << int(Qt::Key_Up);
        QTest::newRow("Down") << int(Qt::Key_Down);
    }

    void navigationKeysSelect() {
        QFETCH(int, key);
        QVERIFY(ws_->Write("one/only.htm", "<body>\r\n"));
        TForm1& form = ws_->Open(ws_->Path("one"));
        QVERIFY(ws_->Active());
        QVERIFY(TabTo(form.FileListBox1));
        QCOMPARE(SelectedEntry(form.FileListBox1), QString());
        Key(Qt::Key(key));
        QCOMPARE(SelectedEntry(form.FileListBox1), QStringLiteral("only.htm"));
        QVERIFY(form.BitBtn3->isEnabled());
        Click(form.BitBtn3);
        QCOMPARE(form.Tags().PagePath, ws_->Path("one/only.htm").toStdString());
    }

    // Tabbed into a file list of two pages, its first page current but not selected: the first
    // Down selects that page, not the second.
    void firstDownSelectsTheFirstPage() {
        QVERIFY(ws_->Write("two/a.htm", "<body>\r\n"));
        QVERIFY(ws_->Write("two/b.htm", "<body>\r\n"));
        TForm1& form = ws_->Open(ws_->Path("two"));
        QVERIFY(ws_->Active());
        QVERIFY(TabTo(form.FileListBox1));
        QCOMPARE(SelectedEntry(form.FileListBox1), QString());
        Key(Qt::Key_Down);
        QCOMPARE(SelectedEntry(form.FileListBox1), QStringLiteral("a.htm"));
        Key(Qt::Key_Down);
        QCOMPARE(SelectedEntry(form.FileListBox1), QStringLiteral("b.htm"));
    }

    // Exit asks the application to end at once with code 0, from any step.
    void exitEndsWithCodeZero_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("Step 1") << 0;
        QTest::newRow("Step 3") << 2;
    }

    void exitEndsWithCodeZero() {
        QFETCH(int, step);
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        ShowStep(form, step);
        const auto before = Snapshot(ws_->Root());
        QVERIFY(ws_->exitCodes.empty());
        Click(form.BitBtn1);
        QCOMPARE(ws_->exitCodes, std::vector<int>({0}));
        QCOMPARE(Snapshot(ws_->Root()), before);
    }
};

PAGEWRIGHT_QT_TEST_MAIN(StepsTest)
#include "StepsTest.moc"
