// The window as a screen reader sees it: the window is a frame captioned like the window, every
// input, list and selector is named by the words on screen, hints stay as descriptions, and the
// pointers between the keyword columns read for what they mean.
#include "WindowTest.h"
#include "controls/Accessible.h"
#include "controls/PickList.h"

#include <QAccessible>
#include <QComboBox>
#include <QSet>

using namespace pagewright;

namespace {

// Every interface below `root`, depth first.
QList<QAccessibleInterface*> Tree(QAccessibleInterface* root) {
    QList<QAccessibleInterface*> all;
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* child = root->child(i)) {
            all << child << Tree(child);
        }
    }
    return all;
}

QAccessibleInterface* Accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// Which control an interface stands for, to say where a check failed.
QByteArray Where(QAccessibleInterface* accessible) {
    QObject* object = accessible->object();
    return (object != nullptr ? object->objectName() : accessible->text(QAccessible::Name))
        .toUtf8();
}

bool TakesInput(QAccessible::Role role) {
    return role == QAccessible::EditableText || role == QAccessible::List ||
           role == QAccessible::ComboBox || role == QAccessible::Tree;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QAccessible::setActive(true); }

    void windowIsAFrame() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        QAccessibleInterface* window = Accessible(form.operator->());
        QVERIFY(window != nullptr);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Pagewright®"));
        // Nothing inside it reads as another window: the pages and the bar are panes, the pages
        // named as their tabs.
        QStringList panes;
        for (QAccessibleInterface* accessible : Tree(window)) {
            QVERIFY2(accessible->role() != QAccessible::Window &&
                         accessible->role() != QAccessible::Border,
                     Where(accessible).constData());
            if (accessible->role() == QAccessible::Pane) {
                panes << accessible->text(QAccessible::Name);
            }
        }
        QCOMPARE(panes, (QStringList{"Step 1", "Step 2", "Step 3", "Step 4", ""}));
    }

    void names_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        const int edit = QAccessible::EditableText;
        QTest::newRow("DirectoryListBox1")
            << "DirectoryListBox1" << int(QAccessible::List) << "Folders"
            << "";
        QTest::newRow("FileListBox1") << "FileListBox1" << int(QAccessible::List) << "Pages"
                                      << "";
        QTest::newRow("DriveComboBox1")
            << "DriveComboBox1" << int(QAccessible::ComboBox) << "Volume"
            << "";
        QTest::newRow("FilterComboBox1")
            << "FilterComboBox1" << int(QAccessible::ComboBox) << "File type"
            << "";
        QTest::newRow("title1") << "title1" << edit << "Title of your page"
                                << "Enter Title of your page";
        QTest::newRow("Edit1") << "Edit1" << edit << "Keyword 1, most important"
                               << "Most important keyword";
        for (int i = 2; i <= 12; ++i) {
            const QString name = QStringLiteral("Edit%1").arg(i);
            QTest::newRow(qPrintable(name))
                << name << edit << QStringLiteral("Keyword %1").arg(i) << "Less important keyword";
        }
        QTest::newRow("Memo1") << "Memo1" << edit << "Description"
                               << "";
        QTest::newRow("Button1") << "Button1" << int(QAccessible::Button) << "OK"
                                 << "Stores keywords in memory";
        QTest::newRow("BitBtn2") << "BitBtn2" << int(QAccessible::Button) << "Reset"
                                 << "Clears ALL data fields";
        QTest::newRow("BitBtn1") << "BitBtn1" << int(QAccessible::Button) << "Exit"
                                 << "Exits program";
        const char* pointers[][2] = {
            {"Label7", "Keyword 1 on the left, keyword 7 on the right"},
            {"Label8", "Keyword 2 on the left, keyword 8 on the right"},
            {"Label9", "Keyword 3 on the left, keyword 9 on the right"},
            {"Label10", "Keyword 4 on the left, keyword 10 on the right"},
            {"Label11", "Keyword 5 on the left, keyword 11 on the right"},
            {"Label12", "Keyword 6 on the left, keyword 12 on the right"},
        };
        for (const auto& [label, name] : pointers) {
            QTest::newRow(label) << label << int(QAccessible::StaticText) << name << "";
        }
    }

    void names() {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        testing::ShownWindow form;
        auto* widget = form->findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        QAccessibleInterface* accessible = Accessible(widget);
        QVERIFY(accessible != nullptr);
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(accessible->text(QAccessible::Description), description);
    }

    // A selector named for what it picks still tells the entry shown, and opens and closes its
    // list on request, as other drop-down lists do.
    void selectorsTellTheirEntry() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        TFilterComboBox* filter = form->FilterComboBox1;
        QAccessibleInterface* accessible = Accessible(filter);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Web pages"));
        // Over AT-SPI a selector's value is no more than its name: what a screen reader there
        // reads of the entry shown is its text.
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Web pages"));
        filter->setCurrentIndex(1);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("All files (*.*)"));
        filter->setCurrentIndex(0);
        QCOMPARE(accessible->childCount(), 1);
        QAccessibleInterface* list = accessible->child(0);
        QVERIFY(list != nullptr);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(accessible->indexOfChild(list), 0);
        QVERIFY(accessible->state().collapsed && !accessible->state().expanded);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(filter->view()->isVisible());
        QVERIFY(accessible->state().expanded);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(!filter->view()->isVisible());
    }

    // The window's own view of a selector is for its own selectors: any other drop-down list in
    // the process, a plain one or one of another kind, keeps Qt's.
    void otherDropDownListsKeepQtsView() {
        InstallAccessibleInterfaces();
        class OtherKind : public QComboBox {};
        QComboBox plain;
        OtherKind other;
        TPickList own;
        for (QComboBox* combo :
             {&plain, static_cast<QComboBox*>(&other), static_cast<QComboBox*>(&own)}) {
            combo->addItem(QStringLiteral("red"));
            combo->setAccessibleName(QStringLiteral("Colour"));
        }
        QAccessibleInterface* ownView = Accessible(&own);
        QCOMPARE(ownView->role(), QAccessible::ComboBox);
        QCOMPARE(ownView->text(QAccessible::Name), QStringLiteral("Colour"));
        QVERIFY(ownView->textInterface() != nullptr);
        for (QComboBox* combo : {&plain, static_cast<QComboBox*>(&other)}) {
            QAccessibleInterface* accessible = Accessible(combo);
            QCOMPARE(accessible->role(), QAccessible::ComboBox);
            QVERIFY(accessible->textInterface() == nullptr);
        }
    }

    // Walking the tree as a screen reader does: no input, list or selector goes unnamed or
    // shares its name with another, and no arrow drawing is read out.
    void everyInputHasItsOwnName() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        QSet<QString> names;
        int inputs = 0;
        for (int page = 0; page < form->TabbedNotebook1->PageCount(); ++page) {
            form->TabbedNotebook1->SetPageIndex(page);
            for (QAccessibleInterface* accessible : Tree(Accessible(form.operator->()))) {
                const QString name = accessible->text(QAccessible::Name);
                QVERIFY2(!name.contains(QStringLiteral("<-")) &&
                             !name.contains(QStringLiteral("->")),
                         qPrintable(name));
                if (!TakesInput(accessible->role()) || accessible->state().invisible) {
                    continue;
                }
                QVERIFY2(!name.isEmpty(), Where(accessible).constData());
                QVERIFY2(!names.contains(name), qPrintable(name));
                names.insert(name);
                ++inputs;
            }
        }
        // Lists, selectors, the title, the keywords and the description, each on its page.
        QCOMPARE(inputs, 4 + 1 + 12 + 1);
    }
};

PAGEWRIGHT_QT_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
