// Text in the inputs and at the boundary to the page tagging: Windows-1252 bytes with character
// references for what the code page lacks, the description's CR LF text and its limit, and the
// selection rules of the one-line inputs.
#include "WindowTest.h"
#include "controls/Cp1252.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

using namespace pagewright;

namespace {

QString Repeated(char c, int n) {
    return QString(n, QChar::fromLatin1(c));
}

} // namespace

class TextTest : public QObject {
    Q_OBJECT

private slots:
    void cp1252_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << "red, blue" << QByteArray("red, blue");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("e acute") << "café" << QByteArray("caf\xE9");
        QTest::newRow("euro sign") << "5 €" << QByteArray("5 \x80");
        QTest::newRow("registered sign") << "Pagewright®" << QByteArray("Pagewright\xAE");
        QTest::newRow("quotes and dash") << "‘a’ – “b”"
                                         << QByteArray("\x91"
                                                       "a\x92 \x96 \x93"
                                                       "b\x94");
        QTest::newRow("y diaeresis both cases") << "ÿŸ" << QByteArray("\xFF\x9F");
        QTest::newRow("no-break space") << "a\u00A0b"
                                        << QByteArray("a\xA0"
                                                      "b");
        QTest::newRow("unassigned byte's control") << "\u0081" << QByteArray("\x81");
        QTest::newRow("control with a glyph byte") << "\u0080" << QByteArray("&#128;");
        QTest::newRow("a macron") << "ā" << QByteArray("&#257;");
        QTest::newRow("Greek omega") << "Ω" << QByteArray("&#937;");
        QTest::newRow("outside the BMP") << "x😀y" << QByteArray("x&#128512;y");
        QTest::newRow("ampersand stays") << "a & b &#1;" << QByteArray("a & b &#1;");
        QTest::newRow("line breaks stay") << "a\r\nb" << QByteArray("a\r\nb");
    }

    void cp1252() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(QByteArray::fromStdString(ToCp1252(text)), bytes);
    }

    // What Step 2 and Step 3 OK store is those bytes.
    void handlersStoreCp1252() {
        testing::ShownWindow form;
        form->title1->SetText(QStringLiteral("Café € ā"));
        form->Edit1->SetText(QStringLiteral("naïve"));
        form->Edit2->SetText(QStringLiteral("Ω"));
        form->Button1->Click();
        QCOMPARE(form->Tags().Title, std::string("Caf\xE9 \x80 &#257;"));
        QCOMPARE(form->Tags().Keywords, std::string("na\xEFve,&#937;"));
        form->Memo1->SetText(QStringLiteral("one\ntwo é"));
        form->Button2->Click();
        QCOMPARE(form->Tags().Description, std::string("one\r\ntwo \xE9"));
    }

    void memoLineBreaks_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a\r\nb";
        QTest::newRow("LF") << "a\nb"
                            << "a\r\nb";
        QTest::newRow("CR") << "a\rb"
                            << "a\r\nb";
        QTest::newRow("only a break") << "\r\n"
                                      << "\r\n";
        QTest::newRow("empty line between") << "a\n\nb"
                                            << "a\r\n\r\nb";
        QTest::newRow("break at the end") << "a\r\n"
                                          << "a\r\n";
        QTest::newRow("no-break space kept") << "a\u00A0b"
                                             << "a\u00A0b";
    }

    void memoLineBreaks() {
        QFETCH(QString, set);
        QFETCH(QString, text);
        TMemo memo;
        memo.SetText(set);
        QCOMPARE(memo.Text(), text);
        QCOMPARE(memo.Length(), text.size());
    }

    void memoStartsEmptyAfterCreation() {
        testing::ShownWindow form;
        QCOMPARE(form->Memo1->Text(), QString());
        QCOMPARE(form->Memo1->MaxLength(), 1024);
        QCOMPARE(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void memoTypedBreaksAreCrLf() {
        testing::ShownWindow form;
        TMemo* memo = form->Memo1;
        form->TabbedNotebook1->SetPageIndex(2);
        memo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(memo, QStringLiteral("a"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("b"));
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(memo, QStringLiteral("c"));
        QCOMPARE(memo->Text(), QStringLiteral("a\r\nb\r\nc"));
    }

    // Each line break counts as two characters against the limit of what the user types.
    void memoLimit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        const QString full1023 = Repeated('a', 1023);
        const QString full1022 = Repeated('a', 1022);
        QTest::newRow("last character fits") << full1023 << int(Qt::Key_B) << full1023 + "b";
        QTest::newRow("full, character refused")
            << Repeated('a', 1024) << int(Qt::Key_B) << Repeated('a', 1024);
        QTest::newRow("break needs two, one left") << full1023 << int(Qt::Key_Return) << full1023;
        QTest::newRow("break fits in two") << full1022 << int(Qt::Key_Return) << full1022 + "\r\n";
        const QString withBreaks = Repeated('a', 510) + "\r\n" + Repeated('a', 510) + "\r\n";
        QTest::newRow("breaks counted twice, full") << withBreaks << int(Qt::Key_B) << withBreaks;
    }

    void memoLimit() {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, after);
        testing::ShownWindow form;
        TMemo* memo = form->Memo1;
        form->TabbedNotebook1->SetPageIndex(2);
        memo->SetText(before);
        memo->setFocus(Qt::TabFocusReason);
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, static_cast<Qt::Key>(key));
        QCOMPARE(memo->Text(), after);
        QVERIFY(memo->Length() <= 1024);
    }

    void memoPasteIsCutToTheLimit() {
        testing::ShownWindow form;
        TMemo* memo = form->Memo1;
        form->TabbedNotebook1->SetPageIndex(2);
        memo->SetText(Repeated('a', 1020));
        memo->setFocus(Qt::TabFocusReason);
        memo->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QStringLiteral("xyz\nmore"));
        memo->paste();
        // "xyz" takes three of the four left; the break would need two.
        QCOMPARE(memo->Text(), Repeated('a', 1020) + "xyz");
    }

    void memoTypingOverASelection() {
        testing::ShownWindow form;
        TMemo* memo = form->Memo1;
        form->TabbedNotebook1->SetPageIndex(2);
        memo->SetText(Repeated('a', 1024));
        memo->setFocus(Qt::TabFocusReason);
        memo->selectAll();
        QTest::keyClicks(memo, QStringLiteral("q"));
        QCOMPARE(memo->Text(), QStringLiteral("q"));
    }

    // A program may set a longer text; the limit is on what the user types.
    void memoLimitIsOnTyping() {
        TMemo memo;
        memo.SetMaxLength(1024);
        memo.SetText(Repeated('a', 2000));
        QCOMPARE(memo.Length(), 2000);
    }

    // Long lines wrap at the input's width; wrapped lines are not breaks of the text.
    void memoWraps() {
        testing::ShownWindow form;
        TMemo* memo = form->Memo1;
        form->TabbedNotebook1->SetPageIndex(2);
        QString words;
        for (int i = 0; i < 60; ++i) {
            words += QStringLiteral("word%1 ").arg(i);
        }
        memo->SetText(words);
        QTRY_VERIFY(memo->document()->firstBlock().layout()->lineCount() > 1);
        QCOMPARE(memo->Text(), words);
        QVERIFY(!memo->Text().contains(u'\r'));
    }

    void changeEvents() {
        TMemo memo;
        TEdit edit;
        QSignalSpy memoChanges(&memo, &TMemo::OnChange);
        QSignalSpy editChanges(&edit, &TEdit::OnChange);
        memo.SetText(QString());
        edit.SetText(QString());
        QCOMPARE(memoChanges.count(), 0);
        QCOMPARE(editChanges.count(), 0);
        memo.SetText(QStringLiteral("a\r\nb"));
        edit.SetText(QStringLiteral("a"));
        QCOMPARE(memoChanges.count(), 1);
        QCOMPARE(editChanges.count(), 1);
        // The same text again, also with other line breaks, is no change.
        memo.SetText(QStringLiteral("a\nb"));
        edit.SetText(QStringLiteral("a"));
        QCOMPARE(memoChanges.count(), 1);
        QCOMPARE(editChanges.count(), 1);
        memo.SetText(QString());
        edit.SetText(QString());
        QCOMPARE(memoChanges.count(), 2);
        QCOMPARE(editChanges.count(), 2);
    }

    void typingRaisesChange() {
        testing::ShownWindow form;
        form->TabbedNotebook1->SetPageIndex(1);
        QSignalSpy changes(form->Edit1, &TEdit::OnChange);
        form->Edit1->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(form->Edit1, QStringLiteral("ab"));
        QTest::keyClick(form->Edit1, Qt::Key_Backspace);
        QCOMPARE(changes.count(), 3);
    }

    void titleIsSelectedWhenTabbedTo() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->title1);
        QCOMPARE(form->title1->selectedText(), form->title1->Text());
        // Shift+Tab back onto it selects it as well.
        QTest::keyClick(form->title1, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form->title1);
        QCOMPARE(form->title1->selectedText(), form->title1->Text());
    }

    void titleIsNotSelectedByAClick() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        QTest::mouseClick(form->title1, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QCOMPARE(QApplication::focusWidget(), form->title1);
        QVERIFY(!form->title1->hasSelectedText());
    }

    // The window going to the background and coming back returns the focus it had: no move
    // into the title, so a caret placed by a click stays a caret.
    void titleIsNotSelectedWhenTheWindowComesBack() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        QTest::mouseClick(form->title1, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QVERIFY(!form->title1->hasSelectedText());
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(form->title1, &away);
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(form->title1, &back);
        QVERIFY(!form->title1->hasSelectedText());
    }

    void titleKeepsItsSelectionWhenLeft() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        form->title1->setFocus(Qt::MouseFocusReason);
        form->title1->setSelection(7, 4);
        QTest::keyClick(form->title1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        QCOMPARE(form->title1->selectedText(), QStringLiteral("this"));
    }

    void keywordsAreNeverSelectedOnFocus() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        form->Edit1->SetText(QStringLiteral("red"));
        form->Edit2->SetText(QStringLiteral("blue"));
        form->title1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->title1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        QVERIFY(!form->Edit1->hasSelectedText());
        QTest::keyClick(form->Edit1, Qt::Key_Tab);
        QVERIFY(!form->Edit2->hasSelectedText());
        QTest::keyClick(form->Edit2, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(!form->Edit1->hasSelectedText());
    }

    void titleTakesAtMost255() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        form->title1->setFocus(Qt::TabFocusReason); // selected: the first key replaces it
        QTest::keyClicks(form->title1, Repeated('t', 300));
        QCOMPARE(form->title1->Text(), Repeated('t', 255));
    }

    void keywordsHaveNoLimit() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        form->Edit1->SetText(Repeated('k', 40000));
        form->Edit1->setFocus(Qt::TabFocusReason);
        form->Edit1->end(false);
        QTest::keyClicks(form->Edit1, QStringLiteral("z"));
        QCOMPARE(form->Edit1->Text().size(), 40001);
    }
};

PAGEWRIGHT_QT_TEST_MAIN(TextTest)
#include "TextTest.moc"
