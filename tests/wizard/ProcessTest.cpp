// The wizard driven to Process and beyond on real pages: the tagged page and its backup on disk,
// the status labels, and the failures that reach the error box with nothing changed.
#include "Wizard.h"

#include <QAbstractItemView>
#include <QRegularExpression>
#include <cstdio>
#include <memory>

using namespace wizardtest;

namespace {

const QByteArray OldHead = "<html>\r\n"
                           "<head>\r\n"
                           "<title>Old</title>\r\n"
                           "<meta name=\"keywords\" content=\"old\">\r\n"
                           "</head>\r\n";
const QByteArray OldBody = "<body bgcolor=\"white\">\r\n"
                           "<p>Hello &amp; welcome</p>\r\n"
                           "</body>\r\n"
                           "</html>\r\n";
const QByteArray OldPage = OldHead + OldBody;

const QString DoneText = QStringLiteral(
    "File processed, please press RESET if you wish to process another file and return to STEP1");

// Files by the bytes of their names, which need not be valid UTF-8.
bool WriteRaw(const QByteArray& path, const QByteArray& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.constData(), "wb"), &std::fclose);
    return file && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file.get()) ==
                       size_t(bytes.size());
}

QByteArray ReadRaw(const QByteArray& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.constData(), "rb"), &std::fclose);
    if (!file) {
        return "<missing>";
    }
    QByteArray bytes;
    char block[512];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        bytes.append(block, qsizetype(n));
    }
    return bytes;
}

// Brings the window to the moment before Process is pressed: the window, or nullptr when the
// set-up failed. The refusals of Process, one set-up each:
using SetUp = TForm1* (*)(Workspace&);

// With no page confirmed the backup name would be "-bak" in the current directory.
TForm1* NothingConfirmed(Workspace& ws) {
    return ws.Write("-bak", "<body>\r\nsomeone else's\r\n") ? &ws.Open() : nullptr;
}

// A short name whose backup name points into a directory that does not exist, listed through
// the "All files" entry of the filter, chosen with the keys.
TForm1* BackupFolderMissing(Workspace& ws) {
    if (!ws.Write("web/a.h", OldPage)) {
        return nullptr;
    }
    TForm1& form = ws.Open(ws.Path("web"));
    if (!Entries(form.FileListBox1).isEmpty()) {
        return nullptr;
    }
    Click(form.FilterComboBox1);
    QAbstractItemView* popup = form.FilterComboBox1->view();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    if (popup->isVisible() ||
        form.FilterComboBox1->currentText() != QStringLiteral("All files (*.*)")) {
        return nullptr;
    }
    return ConfirmPage(form, "a.h") ? &form : nullptr;
}

// The page confirmed with a title and a keyword, then removed.
TForm1* PageRemoved(Workspace& ws) {
    TForm1& form = ws.Open();
    const bool ready = ConfirmPage(form, "index.html") &&
                       ConfirmTitleAndKeywords(form, "Back", {"again"}) &&
                       QFile::remove(ws.Path("index.html"));
    return ready ? &form : nullptr;
}

TForm1* NoBodyTag(Workspace& ws) {
    TForm1& form = ws.Open();
    return ConfirmPage(form, "nobody.htm") ? &form : nullptr;
}

// The page processed once: the second Process finds the backup name taken.
TForm1* ProcessedOnce(Workspace& ws) {
    TForm1& form = ws.Open();
    if (!ConfirmPage(form, "index.html") || !ConfirmTitleAndKeywords(form, "T", {"k"})) {
        return nullptr;
    }
    Process(form);
    return ws.boxes.empty() ? &form : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(SetUp)

class ProcessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Workspace> ws_;

private slots:
    void init() {
        ws_ = std::make_unique<Workspace>();
        QVERIFY(ws_->Valid());
        QVERIFY(ws_->Write("site/index.html", OldPage));
        QVERIFY(ws_->Write("site/other.htm", "<body><p>other</p>\r\n"));
        QVERIFY(ws_->Write("index.html", OldPage));
        QVERIFY(ws_->Write("nobody.htm", "<html>\r\n<p>No body tag here</p>\r\n</html>\r\n"));
    }
    void cleanup() { ws_.reset(); }

    // Directory and page chosen, every step confirmed, Process: the page is the nine header
    // lines and the old body, the backup the old page, and the statuses say so.
    void wholeRun() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());

        // Step 1: open the directory, pick the page, OK.
        QVERIFY(DoubleClickEntry(form.DirectoryListBox1, "site"));
        QCOMPARE(form.DirectoryListBox1->Directory(), ws_->Path("site"));
        QCOMPARE(form.Label16->Caption(), QStringLiteral("File selected"));
        QCOMPARE(form.Label16->FontColor(), Navy);
        QCOMPARE(Entries(form.FileListBox1), QStringList({"index.html", "other.htm"}));
        QVERIFY(ConfirmPage(form, "index.html"));
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(form.Tags().PagePath, ws_->Path("site/index.html").toStdString());

        // Step 2: a title, keyword 1 and 3, keyword 2 left empty; Enter presses OK.
        QVERIFY(ConfirmTitleAndKeywords(form, "My page", {"red", "", "blue"}));
        QCOMPARE(form.title1->Text(), QStringLiteral("My page"));
        QCOMPARE(form.Edit3->Text(), QStringLiteral("blue"));

        // Step 3: two lines.
        ConfirmDescription(form, "First line\nsecond line");
        QCOMPARE(form.Label17->Caption(), QStringLiteral("Description stored in memory"));
        QCOMPARE(form.Label17->FontColor(), Navy);
        QVERIFY(!form.Button2->isEnabled());

        QCOMPARE(form.Label18->Caption(), QStringLiteral("File not processed yet"));
        Process(form);
        QCOMPARE(ws_->boxes.size(), 0u);

        const QByteArray page = ReadBytes(ws_->Path("site/index.html"));
        const QByteArray comment = GeneratorComment(page);
        QVERIFY2(IsGeneratorComment(comment), comment.constData());
        QCOMPARE(page, HeaderLines("red,blue", "First line\r\nsecond line", "My page", comment) +
                           OldBody);
        QCOMPARE(ReadBytes(ws_->Path("site/index-bak.html")), OldPage);
        QCOMPARE(QDir(ws_->Path("site")).entryList(QDir::Files),
                 QStringList({"index-bak.html", "index.html", "other.htm"}));
        QCOMPARE(form.Label18->Caption(), DoneText);
        QCOMPARE(form.Label18->FontColor(), Navy);

        // The entries stay: another page confirmed and processed gets the same header lines.
        QVERIFY(ConfirmPage(form, "other.htm"));
        Process(form);
        QCOMPARE(ws_->boxes.size(), 0u);
        QCOMPARE(ReadBytes(ws_->Path("site/other.htm")),
                 HeaderLines("red,blue", "First line\r\nsecond line", "My page", comment) +
                     "<body><p>other</p>\r\n");
        QCOMPARE(ReadBytes(ws_->Path("site/othe-bakr.htm")), QByteArray("<body><p>other</p>\r\n"));
        QCOMPARE(ReadBytes(ws_->Path("site/index.html")), page);
    }

    // A page whose name is not ASCII: the path is kept in the file system's encoding and the
    // page is tagged under its own name.
    void nonAsciiFileName() {
        const QString name = QStringLiteral("caf\u00E9 \u4E2D.htm");
        QVERIFY(ws_->Write(name, OldPage));
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ConfirmPage(form, name));
        QCOMPARE(form.Tags().PagePath, QFile::encodeName(ws_->Path(name)).toStdString());
        Process(form);
        QCOMPARE(ws_->boxes.size(), 0u);
        const QByteArray page = ReadBytes(ws_->Path(name));
        QCOMPARE(page, HeaderLines("", "", "", GeneratorComment(page)) + OldBody);
        QCOMPARE(ReadBytes(ws_->Path(QStringLiteral("caf\u00E9 -bak\u4E2D.htm"))), OldPage);
    }

    // A name whose bytes are not valid UTF-8 (a page named on a system with another code page):
    // the path keeps the name's own bytes, so the page listed is the page tagged.
    void fileNameNotInUtf8() {
        const QByteArray dir = QFile::encodeName(ws_->Root());
        const QByteArray path = dir + "/caf\xE9.htm";
        QVERIFY(WriteRaw(path, OldPage));
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QCOMPARE(form.FileListBox1->count(), 3);
        QVERIFY(ConfirmPage(form, QFile::decodeName("caf\xE9.htm")));
        QCOMPARE(QByteArray::fromStdString(form.Tags().PagePath), path);
        Process(form);
        QCOMPARE(ws_->boxes.size(), 0u);
        const QByteArray page = ReadRaw(path);
        QCOMPARE(page, HeaderLines("", "", "", GeneratorComment(page)) + OldBody);
        QCOMPARE(ReadRaw(dir + "/caf-bak\xE9.htm"), OldPage);
    }

    // Each refusal of Process, as the window shows it: one error box of the program's title and
    // its text, the status label, the entries as they were, and a second press that gives the
    // same box again. What each leaves on disk is the core's to show (TagPageTest checks the
    // folder entry by entry, modes, owners and file numbers included).
    void refusals_data() {
        QTest::addColumn<SetUp>("setUp");
        QTest::addColumn<QString>("box"); // a regular expression; {root}: the test's folder
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        const QString notYet = QStringLiteral("File not processed yet");

        QTest::newRow("nothing confirmed")
            << SetUp(&NothingConfirmed) << QStringLiteral("File not found\\.") << notYet << Maroon;
        QTest::newRow("backup folder missing")
            << SetUp(&BackupFolderMissing) << QStringLiteral("Invalid filename\\.") << notYet
            << Maroon;
        QTest::newRow("page removed since Step 1")
            << SetUp(&PageRemoved) << QStringLiteral("File not found\\.") << notYet << Maroon;
        QTest::newRow("no body tag")
            << SetUp(&NoBodyTag) << QStringLiteral("(?=.*No body tag)(?=.*not changed).*\\.")
            << notYet << Maroon;
        // The status of the first Process stays.
        QTest::newRow("backup name taken")
            << SetUp(&ProcessedOnce)
            << QStringLiteral("(?=.*\"{root}/index-bak\\.html\")(?=.*not changed).*\\.") << DoneText
            << Navy;
    }

    void refusals() {
        QFETCH(SetUp, setUp);
        QFETCH(QString, box);
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        TForm1* form = setUp(*ws_);
        QVERIFY(form != nullptr);
        QVERIFY(ws_->Active());
        const pagewright::TagData tags = form->Tags();
        const QRegularExpression expected(
            QRegularExpression::anchoredPattern(
                box.replace(QStringLiteral("{root}"), QRegularExpression::escape(ws_->Root()))),
            QRegularExpression::DotMatchesEverythingOption);

        Process(*form);
        QCOMPARE(ws_->boxes.size(), 1u);
        const ShownBox shown = ws_->boxes[0];
        QVERIFY2(expected.match(shown.message).hasMatch(), qPrintable(shown.message));
        QCOMPARE(shown.caption, QStringLiteral("Pagewright®"));
        QCOMPARE(form->Label18->Caption(), status);
        QCOMPARE(form->Label18->FontColor(), colour);
        QCOMPARE(form->Tags().PagePath, tags.PagePath);
        QCOMPARE(form->Tags().Title, tags.Title);
        QCOMPARE(form->Tags().Keywords, tags.Keywords);
        QCOMPARE(form->Tags().Description, tags.Description);

        // The program goes on: a second press gives the same box.
        Click(form->Button3);
        QCOMPARE(ws_->boxes.size(), 2u);
        QCOMPARE(ws_->boxes[1].message, shown.message);
    }

    // A page refused because it was removed after Step 1 is tagged with the entries kept once it
    // is back.
    void refusedPageIsTaggedOnceBack() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ConfirmPage(form, "index.html"));
        QVERIFY(ConfirmTitleAndKeywords(form, "Back", {"again"}));
        QVERIFY(QFile::remove(ws_->Path("index.html")));
        Process(form);
        QCOMPARE(ws_->boxes.size(), 1u);

        QVERIFY(ws_->Write("index.html", OldPage));
        Click(form.Button3);
        QCOMPARE(ws_->boxes.size(), 1u);
        const QByteArray page = ReadBytes(ws_->Path("index.html"));
        QCOMPARE(page, HeaderLines("again", "", "Back", GeneratorComment(page)) + OldBody);
        QCOMPARE(form.Label18->FontColor(), Navy);
    }

    // Reset keeps the stored description: the next page carries it, with title and keywords
    // empty.
    void resetThenProcessCarriesTheOldDescription() {
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ConfirmPage(form, "nobody.htm"));
        QVERIFY(ConfirmTitleAndKeywords(form, "Gone", {"gone"}));
        ConfirmDescription(form, "Kept \"as is\" <b>&");
        Click(form.BitBtn2);
        QVERIFY(form.Memo1->Text().isEmpty());

        QVERIFY(ConfirmPage(form, "index.html"));
        Process(form);
        QCOMPARE(ws_->boxes.size(), 0u);
        const QByteArray page = ReadBytes(ws_->Path("index.html"));
        // Kept as typed; the page has its quotes escaped, so they do not end the CONTENT value.
        QCOMPARE(form.Tags().Description, std::string("Kept \"as is\" <b>&"));
        QCOMPARE(page,
                 HeaderLines("", "Kept &quot;as is&quot; &lt;b>&amp;", "", GeneratorComment(page)) +
                     OldBody);
        QVERIFY(IsGeneratorComment(GeneratorComment(page)));
    }

    // Typed text reaches a page that names no encoding, and is not UTF-8, as numeric character
    // references beyond ASCII, which read right whatever encoding a reader takes it for.
    void nonAsciiTitle_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("e acute") << QStringLiteral("Caf\u00E9") << QByteArray("Caf&#233;");
        QTest::newRow("euro sign") << QStringLiteral("5 \u20AC") << QByteArray("5 &#8364;");
        QTest::newRow("outside the code page")
            << QStringLiteral("\u4E2D") << QByteArray("&#20013;");
        QTest::newRow("all three")
            << QStringLiteral("\u00E9\u20AC\u4E2Dx") << QByteArray("&#233;&#8364;&#20013;x");
    }

    void nonAsciiTitle() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, written);
        TForm1& form = ws_->Open();
        QVERIFY(ws_->Active());
        QVERIFY(ConfirmPage(form, "index.html"));
        QVERIFY(ConfirmTitleAndKeywords(form, typed, {typed}));
        QCOMPARE(form.title1->Text(), typed);
        ConfirmDescription(form, typed);
        Process(form);
        QCOMPARE(ws_->boxes.size(), 0u);
        const QByteArray page = ReadBytes(ws_->Path("index.html"));
        QCOMPARE(page, HeaderLines(written, written, written, GeneratorComment(page)) + OldBody);
    }
};

PAGEWRIGHT_QT_TEST_MAIN(ProcessTest)
#include "ProcessTest.moc"
