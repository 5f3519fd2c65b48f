// The window as laid out: every control's kind, parent, place, size, text, font, colour, enabled
// state at start, hint and length limit, checked against a table written out by hand.
#include "WindowTest.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

using namespace pagewright;

namespace {

// What a row expects its control to be; IsKind turns each value into a class test. OkButton,
// RetryButton and AbortButton share the class TBitBtn and differ only in the glyph kind asked for.
// A new value needs a case in IsKind, or its rows fail on the final false.
enum class Kind {
    Label,
    Edit,
    Memo,
    Button,
    OkButton,
    RetryButton,
    AbortButton,
    DirectoryList,
    DriveSelector,
    FileList,
    FilterSelector,
    Notebook,
    Panel
};

// Fixed: the control keeps the size given. Fit: a label whose box fits its one-line text.
// Wrap: a word-wrapping label that keeps its width and takes the height its text needs.
enum class Sizing { Fixed, Fit, Wrap };

// Default stands for no fixed colour: Expected then reads the window's palette. The other two are
// exact RGB values.
enum class Colour { Default, Navy, Maroon };

// These are compared with QFont::family(), which gives the family asked for and not the one that
// renders, so the table holds on a machine that substitutes the fonts. fontsRender looks at the
// substitutes.
constexpr const char* Sans = "MS Sans Serif";
constexpr const char* Comic = "Comic Sans MS";
// Zero is what an input itself reports when no limit is set, as the twelve keyword inputs do. It
// has to differ from NotAnInput, so that an input without a limit is not taken for a control that
// has none to report.
constexpr int NoLimit = 0;
constexpr int NotAnInput = -1;

// One control as expected. The name is both the object name searched for and the test row's name,
// so it must be unique. Only text is read as UTF-8; name, parent, family and hint are read as
// Latin-1, so keep those to plain ASCII.
struct Row {
    const char* name;
    Kind kind;
    const char* parent; // "Form1", "Panel1" or a page's tab text
    // Relative to the parent, as QWidget::pos() is. How much of the size is compared depends on
    // sizing: Fixed takes both numbers, Wrap the width only, Fit neither. Label2's 321 x 18, for
    // one, is not compared, because its box follows the font.
    int left, top, width, height;
    Sizing sizing;
    // An empty string is still compared and demands an empty control, as for Edit1; only nullptr
    // skips the comparison.
    const char* text; // nullptr: not a text the table fixes
    const char* family;
    // Pixels, not points: a font set by point size reports a pixelSize() of -1 and would fail.
    int pixels;
    bool bold;
    Colour colour;
    // The effective state once the window is shown; a control in a disabled parent would count as
    // disabled too.
    bool enabled;
    // Expected of the control even where hintShown is false: title1 carries a hint that must not
    // turn up as a tooltip.
    const char* hint;
    bool hintShown;
    int maxLength;
};

// Builds the caption that points to the inputs on either side. Pointer(1, 11, 7) is "<- 1", eleven
// blanks and "7 ->": 4 + 11 + 4 = 19 characters.
QString Pointer(int left, int blanks, int right) {
    return QStringLiteral("<- %1").arg(left) + QString(blanks, u' ') +
           QStringLiteral("%1 ->").arg(right);
}

// clang-format off
const Row Layout[] = {
    {"TabbedNotebook1", Kind::Notebook, "Form1", 0, 0, 576, 368, Sizing::Fixed, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Panel1", Kind::Panel, "Form1", 0, 368, 576, 41, Sizing::Fixed, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},

    {"Label2", Kind::Label, "Step 1", 8, 32, 321, 18, Sizing::Fit, "Choose HTML file you wish to add tags and press OK", Comic, 13, false, Colour::Navy, true, "", false, NotAnInput},
    {"DirectoryListBox1", Kind::DirectoryList, "Step 1", 8, 64, 150, 225, Sizing::Fixed, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"DriveComboBox1", Kind::DriveSelector, "Step 1", 8, 296, 150, 19, Sizing::Fixed, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"FileListBox1", Kind::FileList, "Step 1", 176, 64, 153, 225, Sizing::Fixed, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"FilterComboBox1", Kind::FilterSelector, "Step 1", 176, 296, 150, 21, Sizing::Fixed, "Web pages", Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"BitBtn3", Kind::OkButton, "Step 1", 352, 64, 201, 41, Sizing::Fixed, "OK", Sans, 11, false, Colour::Default, false, "", false, NotAnInput},
    {"Label16", Kind::Label, "Step 1", 352, 136, 201, 33, Sizing::Fixed, "Click to select file and press OK", Comic, 13, false, Colour::Maroon, true, "", false, NotAnInput},

    {"Label3", Kind::Label, "Step 2", 8, 16, 160, 18, Sizing::Fit, "Choose Title of your page:", Comic, 13, false, Colour::Navy, true, "", false, NotAnInput},
    {"title1", Kind::Edit, "Step 2", 176, 16, 377, 21, Sizing::Fixed, "Delete this and enter Title here before proceeding", Sans, 11, false, Colour::Default, true, "Enter Title of your page", false, 255},
    {"Label4", Kind::Label, "Step 2", 8, 56, 477, 36, Sizing::Wrap, "Enter keywords that describes youe site from most important to less important (one word only). Use TAB to move. Press OK to store data when finished", Comic, 13, false, Colour::Navy, true, "", false, NotAnInput},
    {"Edit1", Kind::Edit, "Step 2", 32, 104, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Most important keyword", true, NoLimit},
    {"Edit2", Kind::Edit, "Step 2", 32, 136, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit3", Kind::Edit, "Step 2", 32, 168, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit4", Kind::Edit, "Step 2", 32, 200, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit5", Kind::Edit, "Step 2", 32, 232, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit6", Kind::Edit, "Step 2", 32, 264, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit7", Kind::Edit, "Step 2", 320, 104, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit8", Kind::Edit, "Step 2", 320, 136, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit9", Kind::Edit, "Step 2", 320, 168, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit10", Kind::Edit, "Step 2", 320, 200, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit11", Kind::Edit, "Step 2", 320, 232, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Edit12", Kind::Edit, "Step 2", 320, 264, 200, 21, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "Less important keyword", true, NoLimit},
    {"Label7", Kind::Label, "Step 2", 240, 104, 69, 13, Sizing::Fit, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Label8", Kind::Label, "Step 2", 240, 136, 69, 13, Sizing::Fit, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Label9", Kind::Label, "Step 2", 240, 168, 69, 13, Sizing::Fit, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Label10", Kind::Label, "Step 2", 240, 200, 72, 13, Sizing::Fit, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Label11", Kind::Label, "Step 2", 240, 232, 72, 13, Sizing::Fit, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Label12", Kind::Label, "Step 2", 240, 264, 72, 13, Sizing::Fit, nullptr, Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Button1", Kind::Button, "Step 2", 224, 304, 99, 25, Sizing::Fixed, "OK", Sans, 11, false, Colour::Default, false, "Stores keywords in memory", true, NotAnInput},

    {"Label13", Kind::Label, "Step 3", 8, 8, 387, 36, Sizing::Wrap, "Enter full description of your page here (max 1024 characters, try not to press enter for new lines), then press OK", Comic, 13, false, Colour::Navy, true, "", false, NotAnInput},
    {"Memo1", Kind::Memo, "Step 3", 8, 64, 537, 97, Sizing::Fixed, "", Sans, 11, false, Colour::Default, true, "", false, 1024},
    // Laid out disabled; emptying Memo1 at creation is a change, which enables it.
    {"Button2", Kind::Button, "Step 3", 232, 184, 75, 25, Sizing::Fixed, "OK", Sans, 11, false, Colour::Default, true, "Press to store data to memory", true, NotAnInput},
    {"Label17", Kind::Label, "Step 3", 72, 280, 400, 25, Sizing::Fixed, "Description not stored yet", Comic, 13, false, Colour::Maroon, true, "", false, NotAnInput},

    {"Label15", Kind::Label, "Step 4", 8, 16, 495, 18, Sizing::Wrap, "Please check is everything allright and press PROCESS to begin tagging your page", Comic, 13, false, Colour::Navy, true, "", false, NotAnInput},
    {"Button3", Kind::Button, "Step 4", 128, 80, 297, 49, Sizing::Fixed, "Process", Sans, 11, false, Colour::Default, true, "", false, NotAnInput},
    {"Label18", Kind::Label, "Step 4", 32, 192, 500, 49, Sizing::Fixed, "File not processed yet", Comic, 13, false, Colour::Maroon, true, "", false, NotAnInput},

    {"BitBtn2", Kind::RetryButton, "Panel1", 16, 8, 177, 25, Sizing::Fixed, "&Reset", Sans, 11, false, Colour::Default, true, "Clears ALL data fields", true, NotAnInput},
    {"Label1", Kind::Label, "Panel1", 192, 8, 193, 25, Sizing::Fixed, nullptr, Comic, 13, true, Colour::Navy, true, "", false, NotAnInput},
    {"BitBtn1", Kind::AbortButton, "Panel1", 384, 8, 177, 25, Sizing::Fixed, "E&xit", Sans, 11, false, Colour::Default, true, "Exits program", true, NotAnInput},
};
// clang-format on

bool IsKind(QWidget* widget, Kind kind) {
    // True only for a TBitBtn of the wanted kind that really has a picture. The null test comes
    // first, so a widget of another class gives false and is not dereferenced.
    auto glyph = [widget](TBitBtn::Kind want) {
        auto* button = qobject_cast<TBitBtn*>(widget);
        return button != nullptr && button->GlyphKind() == want && !button->icon().isNull();
    };
    // There is no default case, so a compiler that checks switches over enums can point out a
    // value left unhandled.
    switch (kind) {
    case Kind::Label:
        return qobject_cast<TLabel*>(widget) != nullptr;
    case Kind::Edit:
        return qobject_cast<TEdit*>(widget) != nullptr;
    case Kind::Memo:
        return qobject_cast<TMemo*>(widget) != nullptr;
    // A TBitBtn passes the cast to TButton as well, so it is ruled out here; otherwise a button
    // with a glyph would satisfy a row that asks for a plain one.
    case Kind::Button:
        return qobject_cast<TButton*>(widget) != nullptr &&
               qobject_cast<TBitBtn*>(widget) == nullptr;
    case Kind::OkButton:
        return glyph(TBitBtn::Kind::OK);
    case Kind::RetryButton:
        return glyph(TBitBtn::Kind::Retry);
    case Kind::AbortButton:
        return glyph(TBitBtn::Kind::Abort);
    case Kind::DirectoryList:
        return qobject_cast<TDirectoryListBox*>(widget) != nullptr;
    case Kind::DriveSelector:
        return qobject_cast<TDriveComboBox*>(widget) != nullptr;
    case Kind::FileList:
        return qobject_cast<TFileListBox*>(widget) != nullptr;
    case Kind::FilterSelector:
        return qobject_cast<TFilterComboBox*>(widget) != nullptr;
    case Kind::Notebook:
        return qobject_cast<TTabbedNotebook*>(widget) != nullptr;
    case Kind::Panel:
        return qobject_cast<TPanel*>(widget) != nullptr;
    }
    return false;
}

// Gives the parent in the terms of Row::parent. The widget must lie in a TForm, since the form is
// used without a null test.
QString ParentName(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    // The window's controls lie on its client area, which stands for the window.
    if (auto* form = qobject_cast<TForm*>(widget->window()); parent == form->Client()) {
        // This test comes before the others so that the client area is reported under the form's
        // name, "Form1", and not under its own.
        return form->objectName();
    }
    // Pages go by their tab text, such as "Step 2", because that is what the table writes for
    // them.
    if (auto* page = qobject_cast<TTabPage*>(parent)) {
        return page->Caption();
    }
    // Remaining parents, such as Panel1, go by object name. A widget without a parent gives an
    // empty string, which matches no row.
    return parent != nullptr ? parent->objectName() : QString();
}

// Reads the text through whichever class the widget has. A widget of none of these classes gives
// an empty string, so rows for such controls put nullptr in text to skip the comparison.
QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<TLabel*>(widget)) {
        return label->Caption();
    }
    if (auto* edit = qobject_cast<TEdit*>(widget)) {
        return edit->Text();
    }
    if (auto* memo = qobject_cast<TMemo*>(widget)) {
        return memo->Text();
    }
    // Covers the TBitBtn controls too, so "&Reset" and "E&xit" are compared with their ampersands.
    if (auto* button = qobject_cast<TButton*>(widget)) {
        return button->Caption();
    }
    // Asked through the Qt base class; the row for FilterComboBox1 relies on it for "Web pages".
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    return {};
}

// The colour a row's text should have. The role comes from the widget itself, since labels and
// buttons may draw their text with different palette roles; controls() reads the actual colour
// with the same role and group.
QColor Expected(Colour colour, QWidget* widget) {
    switch (colour) {
    case Colour::Navy:
        return QColor(0, 0, 128);
    case Colour::Maroon:
        return QColor(128, 0, 0);
    // Leaves the switch for the palette lookup below.
    case Colour::Default:
        break;
    }
    // The window's own text colour, which it keeps whatever the system's.
    return widget->window()->palette().color(QPalette::Active, widget->foregroundRole());
}

// What a control says of its hint. While known is false the other two fields mean nothing, and
// controls() does not compare them.
struct HintOf {
    QString text;
    bool shown = false;
    bool known = false;
};

// A template because Hint() and ShowHint() are called on the concrete class. Returns whether the
// widget was of that class and leaves hint untouched if not.
template <class Control> bool ReadHint(QWidget* widget, HintOf& hint) {
    if (auto* control = qobject_cast<Control*>(widget)) {
        hint = {control->Hint(), control->ShowHint(), true};
        return true;
    }
    return false;
}

HintOf Hint(QWidget* widget) {
    HintOf hint;
    // The chain is used for its short circuit: the first class that matches fills hint and stops
    // the search. If none does, as for the notebook, hint keeps known == false.
    ReadHint<TLabel>(widget, hint) || ReadHint<TEdit>(widget, hint) ||
        ReadHint<TMemo>(widget, hint) || ReadHint<TButton>(widget, hint);
    return hint;
}

// Gives the limit of a TEdit or TMemo and NotAnInput for anything else, so controls() can compare
// every row without first asking its kind.
int MaxLength(QWidget* widget) {
    if (auto* edit = qobject_cast<TEdit*>(widget)) {
        return edit->MaxLength();
    }
    if (auto* memo = qobject_cast<TMemo*>(widget)) {
        return memo->MaxLength();
    }
    return NotAnInput;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to get the rows
// for its namesake. Tests that look at the window build their own ShownWindow, so no change made
// in one reaches another.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void window() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        QCOMPARE(form->Caption(), QStringLiteral("Pagewright®"));
        // size() leaves out the window frame. The height is the notebook's 368 plus the panel's
        // 41, so a change to either row in the table must be matched here.
        QCOMPARE(form->size(), QSize(576, 409));
        // For a top-level window pos() is the corner of the frame, not of the client area.
        QCOMPARE(form->pos(), QPoint(200, 108));
        // A window of fixed size has equal minimum and maximum sizes.
        QVERIFY(form->minimumSize() != form->maximumSize()); // sizable
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->font().pixelSize(), 11);
        QVERIFY(!form->windowIcon().isNull());
    }

    void notebook() {
        testing::ShownWindow form;
        TTabbedNotebook* notebook = form->TabbedNotebook1;
        QCOMPARE(notebook->PageCount(), 4);
        for (int i = 0; i < 4; ++i) {
            const QString tab = QStringLiteral("Step %1").arg(i + 1);
            // The caption is held by the page and shown by the strip, so both are checked for
            // agreement.
            QCOMPARE(notebook->Page(i)->Caption(), tab);
            QCOMPARE(notebook->TabStrip()->tabText(i), tab);
            // The page area starts 4 from the left and 24 from the top, below the tab strip.
            QCOMPARE(notebook->Page(i)->pos(), QPoint(4, 24));
            // bottom() is top + height - 1, the last row of pixels inside: a strip over rows 0 to
            // 23 gives 23 and passes, one pixel more overlaps the page.
            QVERIFY(notebook->TabStrip()->geometry().bottom() < 24);
        }
        QCOMPARE(notebook->PageIndex(), 0);
        // isVisible() also needs the window itself to be shown, which is why this runs on a
        // ShownWindow.
        QVERIFY(notebook->Page(0)->isVisible());
        QVERIFY(!notebook->Page(1)->isVisible());
        QCOMPARE(notebook->TabStrip()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(notebook->TabStrip()->palette().color(QPalette::ButtonText),
                 form->palette().color(QPalette::ButtonText));
    }

    void controls_data() {
        // Only the index travels through the test data, so Row need not be known to Qt's type
        // system.
        QTest::addColumn<int>("row");
        // The bound follows the table, so a new row is tested without a change here.
        for (int i = 0; i < int(std::size(Layout)); ++i) {
            QTest::newRow(Layout[i].name) << i;
        }
    }

    void controls() {
        QFETCH(int, row);
        const Row& want = Layout[row];
        testing::ShownWindow form;
        // findChild searches the whole tree, so it also reaches controls on pages that are not in
        // front.
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(want.name));
        QVERIFY2(widget != nullptr, want.name);

        // Must come before the size checks: a failed QVERIFY leaves the function, and the Fit and
        // Wrap cases below use their TLabel cast without a null test. Those two sizings therefore
        // belong only in rows of Kind::Label.
        QVERIFY(IsKind(widget, want.kind));
        QCOMPARE(ParentName(widget), QString::fromLatin1(want.parent));
        QCOMPARE(widget->pos(), QPoint(want.left, want.top));
        switch (want.sizing) {
        case Sizing::Fixed:
            QCOMPARE(widget->size(), QSize(want.width, want.height));
            break;
        case Sizing::Fit: {
            auto* label = qobject_cast<TLabel*>(widget);
            QVERIFY(label->AutoSize());
            const QFontMetrics metrics(label->font());
            // Only a lower bound, since the text's width depends on the font the machine has; an
            // exact number would fail with a substitute.
            QVERIFY(label->width() >= metrics.horizontalAdvance(label->Caption()));
            QVERIFY(label->height() >= metrics.height());
            break;
        }
        case Sizing::Wrap: {
            auto* label = qobject_cast<TLabel*>(widget);
            QVERIFY(label->AutoSize() && label->WordWrap());
            QCOMPARE(label->width(), want.width);
            // Measures the text wrapped at the table's width. The 1000 is just ample height to lay
            // it out in; needed.height() is what the lines really take. The table's own height, 36
            // for Label4, is not compared.
            const QRect needed = QFontMetrics(label->font())
                                     .boundingRect(QRect(0, 0, want.width, 1000), Qt::TextWordWrap,
                                                   label->Caption());
            QVERIFY2(label->height() >= needed.height(), "text cut off");
            break;
        }
        }
        if (want.text != nullptr) {
            QCOMPARE(TextOf(widget), QString::fromUtf8(want.text));
        }
        QCOMPARE(widget->font().family(), QString::fromLatin1(want.family));
        QCOMPARE(widget->font().pixelSize(), want.pixels);
        QCOMPARE(widget->font().bold(), want.bold);
        // The Active group is named outright, so the controls that start disabled are compared by
        // their normal colour and not by a greyed one.
        QCOMPARE(widget->palette().color(QPalette::Active, widget->foregroundRole()),
                 Expected(want.colour, widget));
        QCOMPARE(widget->isEnabled(), want.enabled);

        const HintOf hint = Hint(widget);
        // Controls of a class that ReadHint is not tried for are skipped here, but their tooltip
        // is still checked below.
        if (hint.known) {
            QCOMPARE(hint.text, QString::fromLatin1(want.hint));
            QCOMPARE(hint.shown, want.hintShown);
        }
        // A hint that is not shown must leave the tooltip empty: title1 has hint text, yet expects
        // none.
        QCOMPARE(widget->toolTip(), want.hintShown ? QString::fromLatin1(want.hint) : QString());
        QCOMPARE(MaxLength(widget), want.maxLength);
    }

    // Texts the table cannot hold as they are: runs of blanks, and a wording left to us.
    void pointersAndCredit() {
        testing::ShownWindow form;
        QCOMPARE(form->Label7->Caption(), Pointer(1, 11, 7));
        QCOMPARE(form->Label8->Caption(), Pointer(2, 11, 8));
        QCOMPARE(form->Label9->Caption(), Pointer(3, 11, 9));
        // One blank fewer from here on, because the right-hand number has two digits: 4 + 10 + 5
        // is again 19.
        QCOMPARE(form->Label10->Caption(), Pointer(4, 10, 10));
        QCOMPARE(form->Label11->Caption(), Pointer(5, 10, 11));
        QCOMPARE(form->Label12->Caption(), Pointer(6, 10, 12));
        for (TLabel* label : {form->Label7, form->Label8, form->Label9, form->Label10,
                              form->Label11, form->Label12}) {
            // Equal length keeps the six pointers alike whether the right-hand number has one
            // digit or two.
            QCOMPARE(label->Caption().size(), 19);
            // The pointer must stay clear of the right column of inputs.
            QVERIFY(label->geometry().right() < form->Edit7->x());
        }
        // Only the name is required, so the rest of the wording may change as long as it fits the
        // label's fixed width below.
        QVERIFY(form->Label1->Caption().contains(QStringLiteral("Pagewright")));
        QVERIFY(QFontMetrics(form->Label1->font()).horizontalAdvance(form->Label1->Caption()) <=
                form->Label1->width());
    }

    // Wrapped instructions must end above the controls below them.
    void instructionsClearOfControls() {
        testing::ShownWindow form;
        // Each pair shares a page, so the coordinates compare directly. Label4 starts at 56 and
        // Edit1 at 104: a height of 48 ends at 56 + 48 - 1 = 103 and passes, 49 does not.
        QVERIFY(form->Label4->geometry().bottom() < form->Edit1->y());
        QVERIFY(form->Label13->geometry().bottom() < form->Memo1->y());
        QVERIFY(form->Label15->geometry().bottom() < form->Button3->y());
    }

    // Status texts are centred in boxes of fixed size, and must fit them in every state.
    void statusLabelsFitTheirBoxes_data() {
        // The texts are given here and only measured against the box, so the window need not be
        // brought into the state that shows them. A status text changed in the program must be
        // changed here too.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label16 start") << "Label16"
                                       << "Click to select file and press OK";
        QTest::newRow("Label16 done") << "Label16"
                                      << "File selected";
        QTest::newRow("Label17 start") << "Label17"
                                       << "Description not stored yet";
        QTest::newRow("Label17 done") << "Label17"
                                      << "Description stored in memory";
        QTest::newRow("Label18 start") << "Label18"
                                       << "File not processed yet";
        // The longest of the six, and so the one most likely to outgrow its box, 500 x 49, when
        // the font or the wording changes.
        QTest::newRow("Label18 done") << "Label18"
                                      << "File processed, please press RESET if you wish to "
                                         "process another file and return to STEP1";
    }

    void statusLabelsFitTheirBoxes() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        testing::ShownWindow form;
        auto* label = form->findChild<TLabel*>(name);
        // Without this the label could grow with its text, and measuring against its present size
        // would prove nothing.
        QVERIFY(!label->AutoSize());
        // Tests the one bit, since alignment() may hold a vertical flag as well.
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        // Measures as the label lays out its text: without word wrap everything must fit on one
        // line.
        const int flags = label->WordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(0, 0, label->width(), 1000), flags, text);
        // Needed with wrapping too, as a single word wider than the box is not broken and sticks
        // out.
        QVERIFY(needed.width() <= label->width());
        QVERIFY(needed.height() <= label->height());
    }

    // Hints appear as tooltips only where the layout shows them.
    void noOtherTooltips() {
        testing::ShownWindow form;
        // Must name the same controls as the rows with hintShown set to true. title1 is left out
        // on purpose: its hint is not shown.
        const QStringList shown = {"Edit1",   "Edit2",   "Edit3",   "Edit4",  "Edit5",  "Edit6",
                                   "Edit7",   "Edit8",   "Edit9",   "Edit10", "Edit11", "Edit12",
                                   "Button1", "Button2", "BitBtn1", "BitBtn2"};
        // Goes through every descendant, so it also catches widgets the table has no row for, such
        // as those a control creates inside itself. Such a widget may have no name, and the
        // failure message is then blank.
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            if (!shown.contains(widget->objectName())) {
                QVERIFY2(widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
            }
        }
    }

    // The two families render with free substitutes where the machine lacks them.
    void fontsRender() {
        // QFontInfo tells the font really used, where QFont would only repeat the name asked for.
        const QFontInfo comic(QFont(QStringLiteral("Comic Sans MS")));
        // Part of the name is enough, so a substitute passes if its family name has "Comic" in it,
        // in upper or lower case.
        QVERIFY2(comic.family().contains(QStringLiteral("Comic"), Qt::CaseInsensitive),
                 qPrintable(comic.family()));
        const QFontInfo sans(QFont(QStringLiteral("MS Sans Serif")));
        // Guards against a fallback to a monospaced font, by name here and by its actual pitch
        // below, since such a font need not have "Mono" in its name.
        QVERIFY2(!sans.family().contains(QStringLiteral("Mono"), Qt::CaseInsensitive),
                 qPrintable(sans.family()));
        QVERIFY(!sans.fixedPitch());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it; without
// that the Q_OBJECT members would be undefined when linking.
PAGEWRIGHT_QT_TEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
