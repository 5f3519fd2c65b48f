// Text in the inputs and at the boundary to the page tagging: UTF-8 as typed, the description's
// CR LF text, control characters left out, the limits counted in
// characters (a pair as one, and none cut in half), line breaks in the one-line inputs, and the
// selection rules of the one-line inputs.
#include "WindowTest.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

using namespace pagewright;

namespace {

QString Repeated(char c, int n) {
    return QString(n, QChar::fromLatin1(c));
}

// U+1F600, one character outside the BMP: a surrogate pair in UTF-16.
const QString Grin = QStringLiteral("\U0001F600");

// One flag, two characters the user sees as one; and an e with its accent apart.
const QString Flag = QStringLiteral("\U0001F1E9\U0001F1EA");
const QString EAcute = QStringLiteral("e\u0301");

// Whether `text` holds half a surrogate pair anywhere.
bool HasHalfAPair(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return true;
        }
    }
    return false;
}

// Pastes `text` into `edit` with Ctrl+V, as the user does, over its selection.
void PasteByKey(QWidget* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TextTest : public QObject {
    Q_OBJECT

private slots:
    // What Step 2 and Step 3 OK store is the text as typed, in UTF-8, whatever it holds: the page
    // tagging writes it in the page's own encoding.
    void handlersStoreUtf8() {
        testing::ShownWindow form;
        form->title1->SetText(QStringLiteral("Caf\u00E9 \u20AC \u0101 x\U0001F600y & <b>"));
        form->Edit1->SetText(QStringLiteral("na\u00EFve"));
        form->Edit2->SetText(QStringLiteral("\u4E2D\u6587"));
        form->Button1->Click();
        QCOMPARE(form->Tags().Title, std::string("Caf\xC3\xA9 \xE2\x82\xAC \xC4\x81 "
                                                 "x\xF0\x9F\x98\x80y & <b>"));
        QCOMPARE(form->Tags().Keywords, std::string("na\xC3\xAFve,\xE4\xB8\xAD\xE6\x96\x87"));
        form->Memo1->SetText(QStringLiteral("one\ntwo \u00E9"));
        form->Button2->Click();
        QCOMPARE(form->Tags().Description, std::string("one\r\ntwo \xC3\xA9"));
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
        QTest::newRow("NEL and separators") << QStringLiteral("a\u0085b\u2028c") << "a\r\nb\r\nc";
        QTest::newRow("controls left out, tab kept")
            << QStringLiteral("a\u0001\u001F\u007F\u0080\u009F\tb") << "a\tb";
    }

    void memoLineBreaks() {
        QFETCH(QString, set);
        QFETCH(QString, text);
        TMemo memo;
        memo.SetText(set);
        QCOMPARE(memo.Text(), text);
        QCOMPARE(memo.Length(), text.size());
    }

    // Pasted into the description, a NEL is a line break and a control character goes, as the
    // page gets them.
    void memoPasteTakesWhatThePageHolds() {
        testing::ShownWindow form;
        form->TabbedNotebook1->SetPageIndex(2);
        form->Memo1->setFocus(Qt::MouseFocusReason);
        PasteByKey(form->Memo1, QStringLiteral("one\u0085two\u0007\u0090\tthree"));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("one\r\ntwo\tthree"));
        form->Button2Click();
        QCOMPARE(form->Tags().Description, std::string("one\r\ntwo\tthree"));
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

    // 10,000 emoji pasted into the title: 255 of them, each whole, and each reaches the page
    // tagging whole, in UTF-8.
    void titleTakes255EmojiWhole() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        form->title1->setFocus(Qt::TabFocusReason); // selected: the paste replaces it
        PasteByKey(form->title1, Grin.repeated(10000));
        QCOMPARE(form->title1->Text(), Grin.repeated(255));
        form->Button1Click();
        QCOMPARE(form->Tags().Title, Grin.repeated(255).toStdString());
        QCOMPARE(form->Tags().Title.substr(0, 4), std::string("\xF0\x9F\x98\x80"));
    }

    // What is left of the room takes whole characters only, by any way of pasting.
    void titlePasteIsCutBetweenCharacters_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        const QString full254 = Repeated('t', 254);
        QTest::newRow("a pair fits where one is left") << full254 << Grin + Grin << full254 + Grin;
        QTest::newRow("a pair in no room") << Repeated('t', 255) << Grin << Repeated('t', 255);
        QTest::newRow("pairs after letters") << Repeated('t', 250) << "ab" + Grin.repeated(9)
                                             << Repeated('t', 250) + "ab" + Grin.repeated(3);
        QTest::newRow("a flag needs two") << full254 << Flag << full254;
        QTest::newRow("a flag in two")
            << Repeated('t', 253) << Flag + Flag << Repeated('t', 253) + Flag;
        QTest::newRow("an accent stays with its letter") << full254 << EAcute << full254;
    }

    void titlePasteIsCutBetweenCharacters() {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        for (const bool byKey : {true, false}) {
            testing::ShownWindow form;
            QVERIFY(form.Ready());
            form->TabbedNotebook1->SetPageIndex(1);
            form->title1->SetText(before);
            form->title1->setFocus(Qt::MouseFocusReason);
            form->title1->end(false);
            if (byKey) {
                PasteByKey(form->title1, pasted);
            } else {
                QApplication::clipboard()->setText(pasted);
                form->title1->paste(); // as the context menu's Paste does
            }
            QCOMPARE(form->title1->Text(), after);
            QVERIFY(!HasHalfAPair(form->title1->Text()));
            QCOMPARE(form->title1->cursorPosition(), after.size());
        }
    }

    // Put in the middle, a cut paste leaves the text after it as it was, the caret after what
    // went in.
    void pasteInTheMiddleIsCut() {
        TEdit edit;
        edit.SetMaxLength(5);
        edit.SetText(QStringLiteral("abcd"));
        edit.setCursorPosition(2);
        QApplication::clipboard()->setText(Grin + Grin);
        edit.paste();
        QCOMPARE(edit.Text(), "ab" + Grin + "cd");
        QCOMPARE(edit.cursorPosition(), 4);
        // Over a selection: the selection's room is the paste's.
        edit.setSelection(1, 4); // "b", the pair, "c"
        QApplication::clipboard()->setText(QStringLiteral("wxyz"));
        edit.paste();
        QCOMPARE(edit.Text(), QStringLiteral("awxyd"));
    }

    // A character typed with no room left is refused, and what was typed before can still be
    // undone.
    void typingIntoAFullInputKeepsTheUndo() {
        TEdit edit;
        edit.SetMaxLength(3);
        edit.show();
        edit.setFocus();
        QSignalSpy changes(&edit, &TEdit::OnChange);
        QTest::keyClicks(&edit, QStringLiteral("abcd"));
        QCOMPARE(edit.Text(), QStringLiteral("abc"));
        QCOMPARE(changes.count(), 3);
        edit.undo();
        QCOMPARE(edit.Text(), QString());
    }

    // Typed, a character outside the BMP arrives as one key's text: it takes one of the room.
    void typedPairCountsAsOne() {
        TEdit edit;
        edit.SetMaxLength(3);
        edit.show();
        edit.setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Grin);
        for (int i = 0; i < 4; ++i) {
            QApplication::sendEvent(&edit, &press);
        }
        QCOMPARE(edit.Text(), Grin.repeated(3));
    }

    // A paste that finds no room changes nothing, and so raises no OnChange.
    void pasteIntoAFullInputIsNoChange() {
        TEdit edit;
        edit.SetMaxLength(3);
        edit.SetText(QStringLiteral("abc"));
        QSignalSpy changes(&edit, &TEdit::OnChange);
        QApplication::clipboard()->setText(Grin);
        edit.paste();
        QCOMPARE(edit.Text(), QStringLiteral("abc"));
        QCOMPARE(changes.count(), 0);
    }

    // A line break pasted into the title or a keyword becomes a space, each break one space,
    // CR LF too; a control character goes. The description keeps its breaks (memoLineBreaks).
    void oneLineInputsTurnBreaksIntoSpaces_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        const QString breaks = QStringLiteral("a\r\nb\nc\rd\u2028e\u2029f\u0085g");
        QTest::newRow("title") << "title1" << breaks << "a b c d e f g";
        QTest::newRow("keyword 1") << "Edit1" << breaks << "a b c d e f g";
        QTest::newRow("keyword 12") << "Edit12" << breaks << "a b c d e f g";
        QTest::newRow("controls left out, tab kept")
            << "title1" << QStringLiteral("a\u0000\u0007\u001B\u007F\u0080\u009F\tb") << "a\tb";
        QTest::newRow("empty lines") << "Edit2" << QStringLiteral("x\n\ny\r\n") << "x  y ";
        QTest::newRow("only a break") << "title1" << QStringLiteral("\r\n") << " ";
    }

    void oneLineInputsTurnBreaksIntoSpaces() {
        QFETCH(QString, input);
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(1);
        auto* edit = form->findChild<TEdit*>(input);
        QVERIFY(edit != nullptr);
        edit->SetText(QString());
        edit->setFocus(Qt::MouseFocusReason);
        PasteByKey(edit, pasted);
        QCOMPARE(edit->Text(), text);
        form->Button1Click();
        const pagewright::TagData& tags = form->Tags();
        const std::string stored = input == QLatin1String("title1") ? tags.Title : tags.Keywords;
        QVERIFY(stored.find('\r') == std::string::npos);
        QVERIFY(stored.find('\n') == std::string::npos);
    }

    // Breaks that reach a one-line input any other way become spaces as well: an input method's
    // text, and the program's own.
    void breaksFromElsewhereBecomeSpaces() {
        TEdit edit;
        edit.show();
        edit.setFocus();
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("one\ntwo"));
        QApplication::sendEvent(&edit, &composed);
        QCOMPARE(edit.Text(), QStringLiteral("one two"));
        edit.SetText(QStringLiteral("three\r\nfour\u0085five\u0001"));
        QCOMPARE(edit.Text(), QStringLiteral("three four five"));
    }

    // A line break counts as one character in a one-line input: the space it becomes.
    void aBreakIsOneCharacterOfTheTitle() {
        TEdit edit;
        edit.SetMaxLength(3);
        QApplication::clipboard()->setText(QStringLiteral("a\r\nbc"));
        edit.paste();
        QCOMPARE(edit.Text(), QStringLiteral("a b"));
    }

    // In the description a pair counts as one character too, and is never cut in half.
    void memoCountsAPairAsOne() {
        testing::ShownWindow form;
        TMemo* memo = form->Memo1;
        form->TabbedNotebook1->SetPageIndex(2);
        memo->setFocus(Qt::TabFocusReason);
        QApplication::clipboard()->setText(Grin.repeated(2000));
        memo->paste();
        QCOMPARE(memo->Text(), Grin.repeated(1024));
        QCOMPARE(memo->Length(), 1024);
        // One left: a pair fits, a flag does not.
        memo->SetText(Repeated('a', 1023));
        memo->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(Flag + Grin);
        memo->paste();
        QCOMPARE(memo->Text(), Repeated('a', 1023));
        QApplication::clipboard()->setText(Grin + Grin);
        memo->paste();
        QCOMPARE(memo->Text(), Repeated('a', 1023) + Grin);
        QVERIFY(!HasHalfAPair(memo->Text()));
        // Typed, a character outside the BMP arrives as one key's text: it fits in one.
        memo->SetText(Repeated('a', 1023));
        memo->moveCursor(QTextCursor::End);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Grin);
        QApplication::sendEvent(memo, &press);
        QCOMPARE(memo->Text(), Repeated('a', 1023) + Grin);
        // Full, it takes no more of them.
        QApplication::sendEvent(memo, &press);
        QCOMPARE(memo->Text(), Repeated('a', 1023) + Grin);
        form->Button2Click();
        QCOMPARE(form->Tags().Description, std::string(1023, 'a') + "\xF0\x9F\x98\x80");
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
