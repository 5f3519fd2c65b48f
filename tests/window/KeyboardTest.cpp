// The window by keyboard: Tab order on each page and across the bar, the tab strip's arrows,
// Enter and the default buttons, Esc, and the access keys of Reset and Exit.
#include "WindowTest.h"

#include <QApplication>
#include <QSignalSpy>

using namespace pagewright;

namespace {

// The widget with the keyboard focus right now, or null when the application has none. The tests
// compare it by pointer, and NameOf turns it into text for the expected lists.
QWidget* Focused() {
    return QApplication::focusWidget();
}

// Sends the key down and up to whichever widget has the focus at that moment, so a row of calls
// follows the focus as it moves. Some widget must have the focus when it is called. The key is an
// int because the data rows keep keys in int columns.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), static_cast<Qt::Key>(key), modifiers);
}

// Names a widget for the expected lists. The null check has to come before the call of
// objectName() at the end, and the tab strip is recognised by its type, so the lists need not
// depend on its object name.
QString NameOf(QWidget* widget) {
    if (widget == nullptr) {
        return QStringLiteral("(nothing)");
    }
    if (qobject_cast<TTabStrip*>(widget) != nullptr) {
        return QStringLiteral("tab strip");
    }
    return widget->objectName();
}

// Where the focus goes on each of `steps` presses of Tab (or Shift+Tab).
QStringList Walk(int steps, bool forward) {
    QStringList visited;
    // The name is noted after each press, so the stop the walk starts from is missing at the front
    // and turns up last once a whole cycle is done. From the tab strip on Step 4, four presses
    // give Button3, BitBtn1, BitBtn2, tab strip.
    for (int i = 0; i < steps; ++i) {
        Press(Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        visited << NameOf(Focused());
    }
    return visited;
}

// Works on its own copy, so the caller can go on using the list in its first order.
QStringList Reversed(QStringList names) {
    std::reverse(names.begin(), names.end());
    return names;
}

// Counts the presses of every button of the window.
class Presses {
public:
    // Attaches one spy to each TButton that exists now, whatever its depth in the window, so
    // buttons on hidden pages are watched too. Clicks made before construction are not counted;
    // the tests therefore create it after their set-up and just before the key under test.
    explicit Presses(TForm1& form) {
        for (TButton* button : form.findChildren<TButton*>()) {
            // A QSignalSpy can be neither copied nor moved, so the vector holds pointers that stay
            // good when it grows.
            spies_.emplace_back(button->objectName(),
                                std::make_unique<QSignalSpy>(button, &TButton::OnClick));
        }
    }
    // "Name" for each press so far, in no particular order; empty when nothing was pressed.
    QStringList Pressed() const {
        // A button pressed twice is listed twice, so comparing with a list of one name also rules
        // out a second press. Names come grouped by button in the order the spies were made, which
        // says nothing about which press came first.
        QStringList names;
        for (const auto& [name, spy] : spies_) {
            for (qsizetype i = 0; i < spy->count(); ++i) {
                names << name;
            }
        }
        return names;
    }

private:
    // The object name of each button, taken at construction, with the spy counting its OnClick.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies_;
};

} // namespace

// Each test opens a window of its own and drives it with key events to the focused widget.
// Requests to end the program and error messages go to the sinks set in init, so a press of Exit
// is recorded and the remaining tests still run.
class KeyboardTest : public QObject {
    Q_OBJECT

    std::vector<int> exits_;
    QStringList errors_;

private slots:
    // Qt Test runs this before each test function and again before each data row, so every row
    // starts with empty records.
    void init() {
        exits_.clear();
        errors_.clear();
        // Keeps the code Terminate was given in place of ending the program; accessKeys reads it
        // to tell that Exit asked for code 0.
        Application()->SetTerminateSink([this](int code) { exits_.push_back(code); });
        // With a sink set, an error is recorded and no modal box comes up, which would wait for a
        // click and hold up the test.
        Application()->SetErrorSink(
            [this](const QString& message, const QString&) { errors_ << message; });
    }

    // The sinks hold a pointer to this object, so both are taken off again after each test.
    void cleanup() {
        Application()->SetTerminateSink({});
        Application()->SetErrorSink({});
    }

    // The other tests build on this start: tabOrder begins its walks at the strip, and rows with
    // an empty focus name send their key there.
    void focusStartsOnTheTabStrip() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        QCOMPARE(Focused(), form->TabbedNotebook1->TabStrip());
        QCOMPARE(form->TabbedNotebook1->PageIndex(), 0);
    }

    // Each order is one whole cycle read from the tab strip: it begins with the stop after the
    // strip and ends with the strip itself. Steps 1 and 2 have two rows each because a disabled
    // button is no stop for Tab.
    void tabOrder_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QStringList>("order");
        const QString strip = QStringLiteral("tab strip");
        QTest::newRow("Step 1, OK disabled") << 0 << false
                                             << QStringList{"DirectoryListBox1",
                                                            "DriveComboBox1",
                                                            "FilterComboBox1",
                                                            "FileListBox1",
                                                            "BitBtn1",
                                                            "BitBtn2",
                                                            strip};
        // BitBtn3 comes in between the filter selector and the file list, which makes 8 stops
        // where the row above has 7.
        QTest::newRow("Step 1, OK enabled")
            << 0 << true
            << QStringList{"DirectoryListBox1", "DriveComboBox1", "FilterComboBox1", "BitBtn3",
                           "FileListBox1",      "BitBtn1",        "BitBtn2",         strip};
        // The title and the twelve keywords make 13 names shared by both Step 2 rows. With OK
        // disabled 3 more follow, 16 in all; with OK enabled it is 17.
        QStringList step2{"title1"};
        for (int i = 1; i <= 12; ++i) {
            step2 << QStringLiteral("Edit%1").arg(i);
        }
        // The list is copied before names are added, since << changes the list it is used on;
        // otherwise the next row would start with the end of this one.
        QTest::newRow("Step 2, OK disabled") << 1 << false
                                             << (QStringList(step2) << "BitBtn1"
                                                                    << "BitBtn2" << strip);
        QTest::newRow("Step 2, OK enabled") << 1 << true
                                            << (QStringList(step2) << "Button1"
                                                                   << "BitBtn1"
                                                                   << "BitBtn2" << strip);
        QTest::newRow("Step 3") << 2 << true
                                << QStringList{"Memo1", "Button2", "BitBtn1", "BitBtn2", strip};
        QTest::newRow("Step 4") << 3 << true << QStringList{"Button3", "BitBtn1", "BitBtn2", strip};
    }

    void tabOrder() {
        QFETCH(int, page);
        QFETCH(bool, okEnabled);
        QFETCH(QStringList, order);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        // Both buttons are set whatever the page, as the one on a hidden page is no stop and
        // cannot affect the walk.
        form->BitBtn3->SetEnabled(okEnabled);
        form->Button1->SetEnabled(okEnabled);
        form->TabbedNotebook1->SetPageIndex(page);
        // The expected order is read from the strip, so the focus must still be there after the
        // page change.
        QCOMPARE(Focused(), form->TabbedNotebook1->TabStrip());

        // As many presses as there are names bring the focus back to the strip, which leaves the
        // next walk the same starting point.
        QCOMPARE(Walk(order.size(), true), order);
        // Round again: the cycle has no other stop.
        QCOMPARE(Walk(order.size(), true), order);
        // Shift+Tab visits the same stops the other way, from the tab strip.
        QStringList back = Reversed(order);
        // Reversed, the list starts with the strip, but the walk already stands there and reaches
        // it last, so that name moves to the end. For Step 4 the expected way back is BitBtn2,
        // BitBtn1, Button3, tab strip.
        back.removeFirst();
        back << QStringLiteral("tab strip");
        QCOMPARE(Walk(back.size(), false), back);
    }

    // Tab leaves the description without typing into it.
    void tabLeavesTheDescription() {
        testing::ShownWindow form;
        form->TabbedNotebook1->SetPageIndex(2);
        form->Memo1->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(form->Memo1, QStringLiteral("ab"));
        Press(Qt::Key_Tab);
        // Had Tab been taken as text, the focus would still be on Memo1 and a tab character would
        // follow "ab".
        QCOMPARE(Focused(), form->Button2);
        QCOMPARE(form->Memo1->Text(), QStringLiteral("ab"));
    }

    // Right and Down go one page on, Left and Up one page back, around the four pages: from index
    // 3 forward comes 0, and from index 0 back comes 3.
    void tabStripArrows_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");
        // The value streamed into a row must have the type of its column, hence the int() around
        // each key.
        QTest::newRow("Right from Step 1") << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("Down from Step 2") << 1 << int(Qt::Key_Down) << 2;
        QTest::newRow("Right from Step 4 wraps") << 3 << int(Qt::Key_Right) << 0;
        QTest::newRow("Down from Step 4 wraps") << 3 << int(Qt::Key_Down) << 0;
        QTest::newRow("Left from Step 3") << 2 << int(Qt::Key_Left) << 1;
        QTest::newRow("Up from Step 2") << 1 << int(Qt::Key_Up) << 0;
        QTest::newRow("Left from Step 1 wraps") << 0 << int(Qt::Key_Left) << 3;
        QTest::newRow("Up from Step 1 wraps") << 0 << int(Qt::Key_Up) << 3;
    }

    void tabStripArrows() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, shown);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(start);
        Press(key);
        QCOMPARE(form->TabbedNotebook1->PageIndex(), shown);
        // No row has the same start and shown page, so both checks can hold together: one page
        // appears and the one before it goes.
        QVERIFY(form->TabbedNotebook1->Page(shown)->isVisible());
        QVERIFY(!form->TabbedNotebook1->Page(start)->isVisible());
        QCOMPARE(Focused(), form->TabbedNotebook1->TabStrip());
    }

    // Enter presses the default button of the page shown while it is enabled, the focused
    // button when the focus is on one, and nothing on pages without a default button.
    void enter_data() {
        QTest::addColumn<int>("page");
        // An empty name leaves the focus on the tab strip, where it is after the page is chosen.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("pressed");
        const QStringList none;
        QTest::newRow("Step 1 tab strip, OK enabled")
            << 0 << "" << true << 0 << QStringList{"BitBtn3"};
        QTest::newRow("Step 1 file list, OK enabled")
            << 0 << "FileListBox1" << true << 0 << QStringList{"BitBtn3"};
        QTest::newRow("Step 1 directory list, OK enabled")
            << 0 << "DirectoryListBox1" << true << 0 << QStringList{"BitBtn3"};
        QTest::newRow("Step 1 filter selector, OK enabled")
            << 0 << "FilterComboBox1" << true << 0 << QStringList{"BitBtn3"};
        QTest::newRow("Step 1 file list, OK disabled") << 0 << "FileListBox1" << false << 0 << none;
        // Reset has the focus, so it is pressed although the enabled OK is the default button of
        // this page.
        QTest::newRow("Step 1 focus on Reset, OK enabled")
            << 0 << "BitBtn2" << true << 0 << QStringList{"BitBtn2"};
        // Shift or Ctrl with Enter does not count as Enter for the default button.
        QTest::newRow("Step 1 file list, Shift+Enter")
            << 0 << "FileListBox1" << true << int(Qt::ShiftModifier) << none;
        QTest::newRow("Step 1 file list, Ctrl+Enter")
            << 0 << "FileListBox1" << true << int(Qt::ControlModifier) << none;
        QTest::newRow("Step 2 title, OK enabled")
            << 1 << "title1" << true << 0 << QStringList{"Button1"};
        QTest::newRow("Step 2 Edit7, OK enabled")
            << 1 << "Edit7" << true << 0 << QStringList{"Button1"};
        QTest::newRow("Step 2 title, OK disabled") << 1 << "title1" << false << 0 << none;
        // The key sent is still Key_Return; the keypad flag alone marks it, and unlike Shift, Ctrl
        // or Alt it does not stop the press.
        QTest::newRow("Step 2 keypad Enter")
            << 1 << "Edit1" << true << int(Qt::KeypadModifier) << QStringList{"Button1"};
        QTest::newRow("Step 2 focus on OK")
            << 1 << "Button1" << true << 0 << QStringList{"Button1"};
        // With a modifier held, even the button that has the focus is not pressed.
        QTest::newRow("Step 1 focus on OK, Shift+Enter")
            << 0 << "BitBtn3" << true << int(Qt::ShiftModifier) << none;
        QTest::newRow("Step 2 focus on OK, Ctrl+Enter")
            << 1 << "Button1" << true << int(Qt::ControlModifier) << none;
        QTest::newRow("Step 2 focus on OK, Alt+Enter")
            << 1 << "Button1" << true << int(Qt::AltModifier) << none;
        // Step 3 has an OK button, Button2, but it is no default button: Enter presses it only
        // with the focus on it, as the third of these rows shows.
        QTest::newRow("Step 3 description") << 2 << "Memo1" << true << 0 << none;
        QTest::newRow("Step 3 tab strip") << 2 << "" << true << 0 << none;
        QTest::newRow("Step 3 focus on OK")
            << 2 << "Button2" << true << 0 << QStringList{"Button2"};
        QTest::newRow("Step 4 tab strip") << 3 << "" << true << 0 << none;
        QTest::newRow("Step 4 focus on Process")
            << 3 << "Button3" << true << 0 << QStringList{"Button3"};
    }

    void enter() {
        QFETCH(int, page);
        QFETCH(QString, focus);
        QFETCH(bool, okEnabled);
        QFETCH(int, modifiers);
        QFETCH(QStringList, pressed);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        // The order matters: the page is shown first, then the buttons are enabled, then the focus
        // is set, because Qt does not give the focus to a hidden or disabled widget.
        form->TabbedNotebook1->SetPageIndex(page);
        form->BitBtn3->SetEnabled(okEnabled);
        form->Button1->SetEnabled(okEnabled);
        if (!focus.isEmpty()) {
            form->findChild<QWidget*>(focus)->setFocus(Qt::TabFocusReason);
        }
        const QString directory = form->DirectoryListBox1->Directory();
        // Made after the set-up, so that it counts only what the Enter below causes.
        Presses presses(*form);
        Press(Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(presses.Pressed(), pressed);
        QCOMPARE(form->TabbedNotebook1->PageIndex(), page);
        if (!pressed.isEmpty()) {
            // A press by Enter opens no directory on the way.
            QCOMPARE(form->DirectoryListBox1->Directory(), directory);
        }
    }

    // An OK button disabled by its own press hands the focus to the tab strip: the next keys
    // press nothing (Exit would come next in the cycle), Right shows the next step and Tab goes
    // into it.
    void anOkPressHandsTheFocusToTheTabStrip_data() {
        // "next" is the first Tab stop of the following page. The rows stop at index 2, so page +
        // 1 is still one of the four pages, and Right does not wrap.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("next");
        QTest::newRow("Step 1") << 0 << "BitBtn3"
                                << "title1";
        QTest::newRow("Step 2") << 1 << "Button1"
                                << "Memo1";
        QTest::newRow("Step 3") << 2 << "Button2"
                                << "Button3";
    }

    void anOkPressHandsTheFocusToTheTabStrip() {
        QFETCH(int, page);
        QFETCH(QString, ok);
        QFETCH(QString, next);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(page);
        auto* button = form->findChild<TButton*>(ok);
        // Enabled directly, without filling in the step, and before setFocus, which has no effect
        // on a disabled button.
        button->SetEnabled(true);
        button->setFocus(Qt::TabFocusReason);
        Presses presses(*form);
        Press(Qt::Key_Return);
        QCOMPARE(presses.Pressed(), QStringList{ok});
        QVERIFY(!button->Enabled());
        QCOMPARE(Focused(), form->TabbedNotebook1->TabStrip());
        // Return and Space would press a focused button, and X and R alone work as access keys
        // while a button has the focus. If the focus had moved on to Exit, each of these would add
        // a press; on the tab strip none does.
        for (const int key :
             {int(Qt::Key_Return), int(Qt::Key_Space), int(Qt::Key_X), int(Qt::Key_R)}) {
            Press(key);
        }
        // The whole list is compared again: it still holds the one press from before the four
        // keys.
        QCOMPARE(presses.Pressed(), QStringList{ok});
        QCOMPARE(exits_.size(), 0u);
        QCOMPARE(form->TabbedNotebook1->PageIndex(), page);
        // Right changes the page only because the strip has the focus, so this also shows that the
        // four keys did not move it.
        Press(Qt::Key_Right);
        QCOMPARE(form->TabbedNotebook1->PageIndex(), page + 1);
        Press(Qt::Key_Tab);
        QCOMPARE(NameOf(Focused()), next);
    }

    // While Step 1 OK is disabled, Enter reaches the directory list, which opens its entry.
    void enterOpensTheSelectedDirectory() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        TDirectoryListBox* dirs = form->DirectoryListBox1;
        // The test needs a directory named "sub" in the window's directory; the search below finds
        // its row in the list.
        const QString sub = QDir(form.Path()).filePath(QStringLiteral("sub"));
        int row = -1;
        for (int i = 0; i < dirs->count(); ++i) {
            // Compared as QDir and not as text, so that a different spelling of the same path,
            // such as a slash at the end, still matches.
            if (QDir(dirs->EntryPath(i)) == QDir(sub)) {
                row = i;
            }
        }
        // Ends the test here if no row matched; with -1 no entry would be current, and Enter would
        // have nothing to open.
        QVERIFY(row >= 0);
        dirs->setFocus(Qt::TabFocusReason);
        dirs->setCurrentRow(row);
        // OK is not touched here: the test relies on BitBtn3 being disabled in a new window. Were
        // it enabled, Enter on the directory list would press it, as in the matching row of
        // enter_data.
        Presses presses(*form);
        Press(Qt::Key_Return);
        QVERIFY(presses.Pressed().isEmpty());
        QCOMPARE(QDir(dirs->Directory()), QDir(sub));
    }

    void enterInTheDescriptionStartsANewLine() {
        testing::ShownWindow form;
        form->TabbedNotebook1->SetPageIndex(2);
        form->Memo1->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(form->Memo1, QStringLiteral("one"));
        Press(Qt::Key_Return);
        QTest::keyClicks(form->Memo1, QStringLiteral("two"));
        // Text() gives line breaks as CR LF, although a single Return was typed. Step 3 has no
        // default button, so the key reaches the text.
        QCOMPARE(form->Memo1->Text(), QStringLiteral("one\r\ntwo"));
    }

    // The rows put the focus on a list, on text inputs and on buttons, both on the pages and in
    // the bar.
    void escapePressesNothing_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Step 1 file list") << 0 << "FileListBox1";
        QTest::newRow("Step 1 OK") << 0 << "BitBtn3";
        QTest::newRow("Step 2 title") << 1 << "title1";
        QTest::newRow("Step 3 description") << 2 << "Memo1";
        QTest::newRow("Step 4 Process") << 3 << "Button3";
        QTest::newRow("bar, Exit") << 0 << "BitBtn1";
    }

    void escapePressesNothing() {
        QFETCH(int, page);
        QFETCH(QString, focus);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(page);
        // Both OK buttons are enabled so that Esc would have something to press, and so that
        // BitBtn3 can take the focus in its row.
        form->BitBtn3->SetEnabled(true);
        form->Button1->SetEnabled(true);
        form->findChild<QWidget*>(focus)->setFocus(Qt::TabFocusReason);
        // Kept to show that Esc does not clear or change the text of the title either.
        const QString title = form->title1->Text();
        Presses presses(*form);
        Press(Qt::Key_Escape);
        QVERIFY(presses.Pressed().isEmpty());
        QVERIFY(exits_.empty());
        QCOMPARE(form->title1->Text(), title);
        QVERIFY(form->isVisible());
    }

    // "pressed" names the one button expected, or is empty when the key must press nothing. An
    // empty "focus" leaves the focus on the tab strip.
    void accessKeys_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("pressed");
        // An int, to match the type of the modifiers column.
        const int alt = Qt::AltModifier;
        for (int page = 0; page < 4; ++page) {
            const QString step = QStringLiteral("Step %1 ").arg(page + 1);
            // newRow copies the name, so the temporary text behind qPrintable may go at the end of
            // the statement. The loop makes 8 rows, two for each page.
            QTest::newRow(qPrintable(step + "tab strip, Alt+R"))
                << page << "" << int(Qt::Key_R) << alt << "BitBtn2";
            QTest::newRow(qPrintable(step + "tab strip, Alt+X"))
                << page << "" << int(Qt::Key_X) << alt << "BitBtn1";
        }
        QTest::newRow("Step 1 file list, Alt+X")
            << 0 << "FileListBox1" << int(Qt::Key_X) << alt << "BitBtn1";
        QTest::newRow("Step 2 title, Alt+R") << 1 << "title1" << int(Qt::Key_R) << alt << "BitBtn2";
        QTest::newRow("Step 2 Edit12, Alt+X")
            << 1 << "Edit12" << int(Qt::Key_X) << alt << "BitBtn1";
        QTest::newRow("Step 3 description, Alt+R")
            << 2 << "Memo1" << int(Qt::Key_R) << alt << "BitBtn2";
        QTest::newRow("Step 3 description, Alt+X")
            << 2 << "Memo1" << int(Qt::Key_X) << alt << "BitBtn1";
        // The key alone works while a button has the focus.
        QTest::newRow("Step 4 on Process, R") << 3 << "Button3" << int(Qt::Key_R) << 0 << "BitBtn2";
        QTest::newRow("Step 4 on Process, X") << 3 << "Button3" << int(Qt::Key_X) << 0 << "BitBtn1";
        QTest::newRow("Step 1 on OK, X") << 0 << "BitBtn3" << int(Qt::Key_X) << 0 << "BitBtn1";
        QTest::newRow("bar on Exit, R") << 0 << "BitBtn1" << int(Qt::Key_R) << 0 << "BitBtn2";
        // Shift with the letter is accepted as well while a button has the focus.
        QTest::newRow("bar on Reset, Shift+X")
            << 0 << "BitBtn2" << int(Qt::Key_X) << int(Qt::ShiftModifier) << "BitBtn1";
        // Elsewhere the key alone is only typed.
        QTest::newRow("Step 2 title, R") << 1 << "title1" << int(Qt::Key_R) << 0 << "";
        // The same letter that presses Exit from a button is plain text here, since the focus is
        // in a text input.
        QTest::newRow("Step 3 description, X") << 2 << "Memo1" << int(Qt::Key_X) << 0 << "";
        // No button answers to Q, so Alt does not press anything by itself.
        QTest::newRow("Step 2 title, Alt+Q") << 1 << "title1" << int(Qt::Key_Q) << alt << "";
        // Shift held as well changes nothing: the key is the same key.
        const int altShift = Qt::AltModifier | Qt::ShiftModifier;
        QTest::newRow("Step 1 tab strip, Alt+Shift+X")
            << 0 << "" << int(Qt::Key_X) << altShift << "BitBtn1";
        QTest::newRow("Step 2 title, Alt+Shift+R")
            << 1 << "title1" << int(Qt::Key_R) << altShift << "BitBtn2";
        QTest::newRow("Step 3 description, Alt+Shift+X")
            << 2 << "Memo1" << int(Qt::Key_X) << altShift << "BitBtn1";
        QTest::newRow("Step 4 on Process, Alt+Shift+R")
            << 3 << "Button3" << int(Qt::Key_R) << altShift << "BitBtn2";
        QTest::newRow("Step 2 Edit5, Alt+Shift+Q")
            << 1 << "Edit5" << int(Qt::Key_Q) << altShift << "";
    }

    void accessKeys() {
        QFETCH(int, page);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, pressed);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(page);
        // Needed for the row with the focus on BitBtn3, which could not take it while disabled.
        form->BitBtn3->SetEnabled(true);
        if (!focus.isEmpty()) {
            form->findChild<QWidget*>(focus)->setFocus(Qt::TabFocusReason);
        }
        Presses presses(*form);
        Press(key, Qt::KeyboardModifiers(modifiers));
        // An empty name must become an empty list; QStringList{pressed} would be a list holding
        // one empty string, which is not equal to it.
        QCOMPARE(presses.Pressed(), pressed.isEmpty() ? QStringList() : QStringList{pressed});
        // Exit asks to end with code 0, and only Exit does.
        QCOMPARE(exits_,
                 pressed == QStringLiteral("BitBtn1") ? std::vector<int>{0} : std::vector<int>{});
        // Reset too leaves the page as it was: the rows pressing BitBtn2 from Step 4 still expect
        // index 3.
        QCOMPARE(form->TabbedNotebook1->PageIndex(), page);
    }

    // Alt with a key that presses nothing types nothing either, in every text input.
    void altTypesNothing_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("input");
        QTest::newRow("title") << 1 << "title1";
        QTest::newRow("keyword 1") << 1 << "Edit1";
        QTest::newRow("keyword 7") << 1 << "Edit7";
        QTest::newRow("keyword 12") << 1 << "Edit12";
        QTest::newRow("description") << 2 << "Memo1";
    }

    void altTypesNothing() {
        QFETCH(int, page);
        QFETCH(QString, input);
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->TabbedNotebook1->SetPageIndex(page);
        auto* widget = form->findChild<QWidget*>(input);
        widget->setFocus(Qt::MouseFocusReason);
        // The one-line inputs are emptied because the title starts with a text of its own, and the
        // final text must be exactly "TU". The description is not emptied, so it has to start out
        // empty.
        if (auto* edit = qobject_cast<TEdit*>(widget)) {
            edit->SetText(QString());
        }
        Presses presses(*form);
        // Declared as KeyboardModifiers, since a bare Qt::AltModifier has another type and would
        // give the first pair below a type the combined modifiers do not fit.
        const Qt::KeyboardModifiers alt = Qt::AltModifier;
        const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // "T" before and "U" after show that the input takes plain keys all along, so "TU" means
        // that the keys between them were dropped and not that typing failed altogether.
        QTest::keyClicks(widget, QStringLiteral("T"));
        // R and X are left out because with Alt they press Reset and Exit. The first entry names
        // std::pair, and the others take their type from it.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_A, alt},
                                             {Qt::Key_1, alt},
                                             {Qt::Key_E, alt},
                                             {Qt::Key_Space, alt},
                                             {Qt::Key_Period, alt},
                                             {Qt::Key_B, altShift},
                                             {Qt::Key_Exclam, altShift},
                                             {Qt::Key_1, ctrlAlt},
                                             {Qt::Key_Comma, ctrlAlt}}) {
            Press(key, modifiers);
        }
        QTest::keyClicks(widget, QStringLiteral("U"));
        QVERIFY(presses.Pressed().isEmpty());
        auto* memo = qobject_cast<TMemo*>(widget);
        // The description and the one-line inputs are different classes, so the text is read
        // through whichever cast succeeded.
        QCOMPARE(memo != nullptr ? memo->Text() : qobject_cast<TEdit*>(widget)->Text(),
                 QStringLiteral("TU"));
    }

    // Nor does it pick a selector's entry by its first letter.
    void altPicksNoEntry() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        form->FilterComboBox1->setFocus(Qt::TabFocusReason);
        // With Alt the selector keeps "Web pages". The same key without Alt then picks "All files
        // (*.*)", which proves that A does select an entry here and that the first check was not
        // met by chance.
        Press(Qt::Key_A, Qt::AltModifier);
        QCOMPARE(form->FilterComboBox1->currentText(), QStringLiteral("Web pages"));
        Press(Qt::Key_A);
        QCOMPARE(form->FilterComboBox1->currentText(), QStringLiteral("All files (*.*)"));
    }

    // Alt+R does what Reset does, from another page.
    void altRResets() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        // The fields to be reset are on Step 2 while Step 4 is shown, so the key has to work on
        // inputs that are out of sight.
        form->TabbedNotebook1->SetPageIndex(3);
        form->title1->SetText(QStringLiteral("My page"));
        form->Edit1->SetText(QStringLiteral("red"));
        Press(Qt::Key_R, Qt::AltModifier);
        // Reset does not empty the title but puts its prompt text back; the keyword below does
        // become empty.
        QCOMPARE(form->title1->Text(),
                 QStringLiteral("Delete this and enter Title here before proceeding"));
        QCOMPARE(form->Edit1->Text(), QString());
    }
};

// The test class is declared in a .cpp with Q_OBJECT, so the code moc generates for it is included
// below, where the class is already known.
PAGEWRIGHT_QT_TEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
