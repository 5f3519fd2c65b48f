/*
 * Builds a four-step window that collects a page's file, title, keywords and description, then has
 * the page tagged. The constructor creates the controls, names them and only then connects their
 * signals, since the later stages use pointers the earlier ones fill. In steps 1 to 3 an OK button
 * copies what the user entered into tagData_, and the Process button of step 4 hands that to
 * TagPage, so text typed but not confirmed with OK does not reach the page. Handlers run inside
 * Guarded, and the OK buttons start disabled and are switched on by the signals of their step's
 * inputs.
 */
#include "Unit1.h"

#include "controls/Application.h"
#include "controls/Fonts.h"
#include "controls/Images.h"
#include "tagging/TagPage.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace pagewright {

namespace {

// Goes into title1 as real text, at the start and again on Reset, so Button1Click reads it as the
// title until the user types over it.
const QString TitlePrompt = QStringLiteral("Delete this and enter Title here before proceeding");
const QString MostImportant = QStringLiteral("Most important keyword");
const QString LessImportant = QStringLiteral("Less important keyword");

// Creates a control whose constructor takes just the parent and gives it a fixed box in the
// parent's coordinates. Controls that need more at construction, such as the file and directory
// lists, are created by hand in CreateStep1.
template <class Control> Control* Place(QWidget* parent, int left, int top, int width, int height) {
    auto* control = new Control(parent);
    control->setGeometry(left, top, width, height);
    return control;
}

TLabel* Instruction(QWidget* parent, int left, int top, int width, int height,
                    const QString& caption, bool wordWrap = false) {
    auto* label = Place<TLabel>(parent, left, top, width, height);
    // Wrapping first, so that fitting the box to the text keeps the width given.
    label->setWordWrap(wordWrap);
    label->setFont(InstructionFont());
    label->SetFontColor(Navy);
    label->SetCaption(caption);
    return label;
}

// A status label keeps its box and centres its text in it; maroon until its step is done.
TLabel* Status(QWidget* parent, int left, int top, int width, int height, bool wordWrap) {
    auto* label = Place<TLabel>(parent, left, top, width, height);
    // Automatic sizing goes off before the font and caption are set, so that neither can change
    // the box in which the text is centred.
    label->SetAutoSize(false);
    label->setFont(StatusFont());
    label->SetFontColor(Maroon);
    label->SetCentered(true);
    label->setWordWrap(wordWrap);
    return label;
}

// The done state of a status label: navy first, then the text.
void ShowDone(TLabel* label, const QString& caption) {
    label->SetFontColor(Navy);
    label->SetCaption(caption);
}

template <class Button>
Button* PlaceButton(QWidget* parent, int left, int top, int width, int height,
                    const QString& caption) {
    auto* button = Place<Button>(parent, left, top, width, height);
    button->SetCaption(caption);
    return button;
}

TEdit* KeywordInput(QWidget* parent, int left, int top, const QString& hint) {
    auto* edit = Place<TEdit>(parent, left, top, 200, 21);
    edit->SetAutoSelect(false);
    edit->SetHint(hint);
    edit->SetShowHint(true);
    return edit;
}

// The bottom bar's controls at their places; in a bar narrower than that (a window cut to a small
// or scaled screen), Reset at the left and Exit at the right, narrower down to what their captions
// need, and the credit between them where there is room.
class BarFitter : public QObject {
public:
    // The bar is passed on as the QObject parent, so the fitter lives exactly as long as the bar
    // it watches and nobody has to delete it. The three widgets are only borrowed.
    BarFitter(QWidget* bar, QWidget* left, QWidget* middle, QWidget* right)
        : QObject(bar), left_(left), middle_(middle), right_(right) {}

    // Watches the bar's resize events to lay out its children by hand, as the bar has no layout of
    // its own here. The width comes from the event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            Fit(static_cast<QResizeEvent*>(event)->size().width());
        }
        // False lets the event go on to the bar itself, which still has to handle its own resize.
        return false;
    }

private:
    // These repeat the numbers in CreateBottomBar, so a change there must be made here too. At
    // full width the right button starts at 576 - 15 - 177 = 384, just where CreateBottomBar puts
    // BitBtn1.
    static constexpr int kWidth = 576;
    static constexpr int kLeft = 16;
    static constexpr int kRight = 15;
    static constexpr int kButton = 177;
    static constexpr int kLeastCredit = 60;

    // Sets only horizontal positions and widths anew: the top is taken from the left button for
    // all three, and each widget keeps its height. Moving the left button down therefore moves the
    // whole row at the next resize.
    void Fit(int width) {
        const int top = left_->y();
        if (width >= kWidth) {
            left_->setGeometry(kLeft, top, kButton, left_->height());
            middle_->setGeometry(192, top, 193, middle_->height());
            right_->setGeometry(kWidth - kRight - kButton, top, kButton, right_->height());
            // Needed because a narrower width may have hidden the credit before.
            middle_->show();
            return;
        }
        // Half of what the margins leave, but no less than the wider of the two captions needs. At
        // a width of 300 the half is (300 - 16 - 15) / 2 = 134, and both buttons get 134 unless a
        // size hint is larger.
        const int each = std::max(
            {(width - kLeft - kRight) / 2, left_->sizeHint().width(), right_->sizeHint().width()});
        // The cap keeps the buttons at their normal width while there is room: at 500 the half
        // would be 234, but 177 is used, and the remainder goes to the credit.
        const int button = std::min(kButton, each);
        left_->setGeometry(kLeft, top, button, left_->height());
        right_->setGeometry(width - kRight - button, top, button, right_->height());
        // QRect::right() is the last pixel inside the box, hence the extra 1. At a width of 500
        // the right button starts at 308 and the left one ends at pixel 192, which leaves 308 -
        // 192 - 1 = 115 for the credit.
        const int between = right_->x() - left_->geometry().right() - 1;
        middle_->setGeometry(left_->geometry().right() + 1, top, between, middle_->height());
        // With both buttons 177 wide the credit shows from a bar width of 445 up, where 60 pixels
        // are left. The gap can even be negative when the captions need more than half the bar
        // each, and the credit is hidden then as well.
        middle_->setVisible(between >= kLeastCredit);
    }

    QWidget* left_;
    QWidget* middle_;
    QWidget* right_;
};

// Every handler runs inside Guarded, so an error escaping it reaches the error box.
template <class Sender, class Signal>
void Wire(TForm1* form, Sender* sender, Signal signal, void (TForm1::*handler)()) {
    // The form is the connection's context object, so Qt drops the connection when the form is
    // destroyed and the captured pointer is not used after that. The lambda takes no parameters,
    // so a signal's arguments, if it has them, are ignored.
    QObject::connect(sender, signal, form,
                     [form, handler] { Guarded([form, handler] { (form->*handler)(); }); });
}

} // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    setFont(WindowFont());
    setPalette(ClassicPalette());
    setWindowIcon(ProgramIcon());
    SetCaption(QStringLiteral("Pagewright®"));
    // The height is the notebook's 368 plus the bar's 41, and the width is the one BarFitter takes
    // as full size.
    SetClientSize(576, 409);

    TabbedNotebook1 = Place<TTabbedNotebook>(Client(), 0, 0, 576, 368);
    // The steps are created in the order of their tabs, so index 0 below is Step 1.
    CreateStep1(TabbedNotebook1->AddPage(QStringLiteral("Step 1")));
    CreateStep2(TabbedNotebook1->AddPage(QStringLiteral("Step 2")));
    CreateStep3(TabbedNotebook1->AddPage(QStringLiteral("Step 3")));
    CreateStep4(TabbedNotebook1->AddPage(QStringLiteral("Step 4")));
    TabbedNotebook1->SetPageIndex(0);
    CreateBottomBar();
    // The bar keeps its height at the bottom, in view at every size; the notebook takes the rest
    // and scrolls where the window is smaller than it.
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TabbedNotebook1, 1);
    SetBottomBar(Panel1);
    // Installed only after CreateBottomBar, as it needs the bar and its three children to exist.
    Panel1->installEventFilter(new BarFitter(Panel1, BitBtn2, Label1, BitBtn1));
    SetTabOrder({TabbedNotebook1, Panel1});
    NameControls();
    NameForScreenReaders();
    move(200, 108);

    // The order of these two stages matters. Texts set while the steps were built came before the
    // wiring and ran no handler, whereas a change signal sent from FormCreate does reach the
    // handlers.
    ConnectHandlers();
    // Application() may return null, and the form must still be usable then; BitBtn1Click makes
    // the same check.
    if (TApplication* application = Application()) {
        application->SetExitButton(BitBtn1);
    }
    Guarded([this] { FormCreate(); });
    TabbedNotebook1->TabStrip()->setFocus(Qt::OtherFocusReason);
}

void TForm1::CreateStep1(TTabPage* page) {
    Label2 = Instruction(page, 8, 32, 321, 18,
                         QStringLiteral("Choose HTML file you wish to add tags and press OK"));
    // The start directory is read once the window is on the screen (FirstShown).
    FileListBox1 = new TFileListBox(page, TFileListBox::StartRead::Later);
    // The directory list takes the file list as a constructor argument, so the file list has to be
    // created first although it stands to the right.
    FileListBox1->setGeometry(176, 64, 153, 225);
    // The directory list starts from the file list's reading of the start directory: one read.
    DirectoryListBox1 = new TDirectoryListBox(FileListBox1, page);
    DirectoryListBox1->setGeometry(8, 64, 150, 225);
    DriveComboBox1 = Place<TDriveComboBox>(page, 8, 296, 150, 19);
    DriveComboBox1->SetDirList(DirectoryListBox1);
    FilterComboBox1 = Place<TFilterComboBox>(page, 176, 296, 150, 21);
    // Captions and patterns alternate, separated by bars, and semicolons separate the patterns of
    // one entry: the first entry covers both *.html and *.htm.
    FilterComboBox1->SetFilter(QStringLiteral("Web pages|*.html;*.htm|All files (*.*)|*.*"));
    FilterComboBox1->SetFileList(FileListBox1);
    BitBtn3 = PlaceButton<TBitBtn>(page, 352, 64, 201, 41, QStringLiteral("OK"));
    BitBtn3->SetKind(TBitBtn::Kind::OK);
    BitBtn3->SetDefault(true);
    // Nothing is chosen yet; FileListBox1Click switches the button on.
    BitBtn3->SetEnabled(false);
    Label16 = Status(page, 352, 136, 201, 33, false);
    // The keyboard order is not the order on the screen: the file list comes last, after the OK
    // button.
    page->SetTabOrder({DirectoryListBox1, DriveComboBox1, FilterComboBox1, BitBtn3, FileListBox1});
}

void TForm1::CreateStep2(TTabPage* page) {
    Label3 = Instruction(page, 8, 16, 160, 18, QStringLiteral("Choose Title of your page:"));
    title1 = Place<TEdit>(page, 176, 16, 377, 21);
    title1->SetMaxLength(255);
    title1->SetText(TitlePrompt);
    title1->SetAutoSelect(true);
    title1->SetHideSelection(false);
    title1->SetHint(QStringLiteral("Enter Title of your page"));
    title1->SetShowHint(false);
    Label4 = Instruction(
        page, 8, 56, 477, 36,
        QStringLiteral("Enter keywords that describes youe site from most important to less "
                       "important (one word only). Use TAB to move. Press OK to store data when "
                       "finished"),
        true);

    Edit1 = KeywordInput(page, 32, 104, MostImportant);
    Edit2 = KeywordInput(page, 32, 136, LessImportant);
    Edit3 = KeywordInput(page, 32, 168, LessImportant);
    Edit4 = KeywordInput(page, 32, 200, LessImportant);
    Edit5 = KeywordInput(page, 32, 232, LessImportant);
    Edit6 = KeywordInput(page, 32, 264, LessImportant);
    Edit7 = KeywordInput(page, 320, 104, LessImportant);
    Edit8 = KeywordInput(page, 320, 136, LessImportant);
    Edit9 = KeywordInput(page, 320, 168, LessImportant);
    Edit10 = KeywordInput(page, 320, 200, LessImportant);
    Edit11 = KeywordInput(page, 320, 232, LessImportant);
    Edit12 = KeywordInput(page, 320, 264, LessImportant);

    // The captions fill the gap between the keyword columns. The left inputs end at 32 + 200 = 232
    // and the right ones start at 320, so a label at 240 may be at most 80 wide; the rows with
    // two-digit numbers use 72.
    auto pointer = [page](int top, int width, const char* caption) {
        auto* label = Place<TLabel>(page, 240, top, width, 13);
        label->SetCaption(QString::fromLatin1(caption));
        return label;
    };
    Label7 = pointer(104, 69, "<- 1           7 ->");
    Label8 = pointer(136, 69, "<- 2           8 ->");
    Label9 = pointer(168, 69, "<- 3           9 ->");
    Label10 = pointer(200, 72, "<- 4          10 ->");
    Label11 = pointer(232, 72, "<- 5          11 ->");
    Label12 = pointer(264, 72, "<- 6          12 ->");

    Button1 = PlaceButton<TButton>(page, 224, 304, 99, 25, QStringLiteral("OK"));
    Button1->SetHint(QStringLiteral("Stores keywords in memory"));
    Button1->SetShowHint(true);
    Button1->SetDefault(true);
    Button1->SetEnabled(false);

    // The title comes first, then the keywords by number, so Tab goes down the left column and on
    // to the top of the right one before it reaches OK.
    QList<QWidget*> order{title1};
    for (TEdit* edit : KeywordInputs()) {
        order.append(edit);
    }
    order.append(Button1);
    page->SetTabOrder(order);
}

void TForm1::CreateStep3(TTabPage* page) {
    Label13 = Instruction(page, 8, 8, 387, 36,
                          QStringLiteral("Enter full description of your page here (max 1024 "
                                         "characters, try not to press enter for new lines), "
                                         "then press OK"),
                          true);
    Memo1 = Place<TMemo>(page, 8, 64, 537, 97);
    // The instruction above tells the user this same limit, so the two have to change together.
    Memo1->SetMaxLength(1024);
    // The layout's one empty line; FormCreate empties it.
    Memo1->SetText(QStringLiteral("\r\n"));
    Button2 = PlaceButton<TButton>(page, 232, 184, 75, 25, QStringLiteral("OK"));
    Button2->SetHint(QStringLiteral("Press to store data to memory"));
    Button2->SetShowHint(true);
    Button2->SetEnabled(false);
    Label17 = Status(page, 72, 280, 400, 25, false);
    page->SetTabOrder({Memo1, Button2});
}

void TForm1::CreateStep4(TTabPage* page) {
    Label15 = Instruction(page, 8, 16, 495, 18,
                          QStringLiteral("Please check is everything allright and press PROCESS "
                                         "to begin tagging your page"),
                          true);
    Button3 = PlaceButton<TButton>(page, 128, 80, 297, 49, QStringLiteral("Process"));
    Label18 = Status(page, 32, 192, 500, 49, true);
    page->SetTabOrder({Button3});
}

void TForm1::CreateBottomBar() {
    Panel1 = Place<TPanel>(Client(), 0, 368, 576, 41);
    BitBtn2 = PlaceButton<TBitBtn>(Panel1, 16, 8, 177, 25, QStringLiteral("&Reset"));
    BitBtn2->SetKind(TBitBtn::Kind::Retry);
    BitBtn2->SetHint(QStringLiteral("Clears ALL data fields"));
    BitBtn2->SetShowHint(true);
    Label1 = Place<TLabel>(Panel1, 192, 8, 193, 25);
    Label1->SetAutoSize(false);
    Label1->setFont(CreditFont());
    Label1->SetFontColor(Navy);
    Label1->SetCentered(true);
    Label1->SetCaption(QStringLiteral("By the Pagewright team"));
    BitBtn1 = PlaceButton<TBitBtn>(Panel1, 384, 8, 177, 25, QStringLiteral("E&xit"));
    BitBtn1->SetKind(TBitBtn::Kind::Abort);
    BitBtn1->SetHint(QStringLiteral("Exits program"));
    BitBtn1->SetShowHint(true);
    Panel1->SetTabOrder({BitBtn1, BitBtn2});
}

void TForm1::NameControls() {
    // Each control answers to its own name, as tests and accessibility tools look it up.
    setObjectName(QStringLiteral("Form1"));
    // Each string equals the member's name. A control added to the form needs an entry here to be
    // found by name, and the pointers are used unchecked, so this must run after every control in
    // the table has been created.
    const std::initializer_list<std::pair<QWidget*, const char*>> names = {
        {TabbedNotebook1, "TabbedNotebook1"},
        {Panel1, "Panel1"},
        {Label2, "Label2"},
        {DirectoryListBox1, "DirectoryListBox1"},
        {DriveComboBox1, "DriveComboBox1"},
        {FileListBox1, "FileListBox1"},
        {FilterComboBox1, "FilterComboBox1"},
        {BitBtn3, "BitBtn3"},
        {Label16, "Label16"},
        {Label3, "Label3"},
        {title1, "title1"},
        {Label4, "Label4"},
        {Edit1, "Edit1"},
        {Edit2, "Edit2"},
        {Edit3, "Edit3"},
        {Edit4, "Edit4"},
        {Edit5, "Edit5"},
        {Edit6, "Edit6"},
        {Edit7, "Edit7"},
        {Edit8, "Edit8"},
        {Edit9, "Edit9"},
        {Edit10, "Edit10"},
        {Edit11, "Edit11"},
        {Edit12, "Edit12"},
        {Label7, "Label7"},
        {Label8, "Label8"},
        {Label9, "Label9"},
        {Label10, "Label10"},
        {Label11, "Label11"},
        {Label12, "Label12"},
        {Button1, "Button1"},
        {Label13, "Label13"},
        {Memo1, "Memo1"},
        {Button2, "Button2"},
        {Label17, "Label17"},
        {Label15, "Label15"},
        {Button3, "Button3"},
        {Label18, "Label18"},
        {BitBtn2, "BitBtn2"},
        {Label1, "Label1"},
        {BitBtn1, "BitBtn1"},
    };
    for (const auto& [control, name] : names) {
        control->setObjectName(QString::fromLatin1(name));
    }
}

void TForm1::NameForScreenReaders() {
    // Inputs, lists and selectors are named by the words beside them; the keywords, which look
    // alike but for their hint, by their number.
    title1->setAccessibleName(QStringLiteral("Title of your page"));
    const std::array<TEdit*, 12> keywords = KeywordInputs();
    keywords[0]->setAccessibleName(QStringLiteral("Keyword 1, most important"));
    // Keyword 1 has its own wording above, so the loop starts at index 1, which is read out as
    // "Keyword 2".
    for (std::size_t i = 1; i < keywords.size(); ++i) {
        keywords[i]->setAccessibleName(QStringLiteral("Keyword %1").arg(i + 1));
    }
    Memo1->setAccessibleName(QStringLiteral("Description"));
    DirectoryListBox1->setAccessibleName(QStringLiteral("Folders"));
    FileListBox1->setAccessibleName(QStringLiteral("Pages"));
    DriveComboBox1->setAccessibleName(QStringLiteral("Volume"));
    FilterComboBox1->setAccessibleName(QStringLiteral("File type"));
    // The arrows between the keyword columns, read for what they point at.
    const std::array<TLabel*, 6> pointers = {Label7, Label8, Label9, Label10, Label11, Label12};
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        // Each row pairs a keyword with the one six further on: the first label reads as keywords
        // 1 and 7, the last as 6 and 12. The first arg call fills %1 and the second %2.
        pointers[i]->setAccessibleName(
            QStringLiteral("Keyword %1 on the left, keyword %2 on the right")
                .arg(i + 1)
                .arg(i + 7));
    }
}

// Expects all the controls to exist. Of the text inputs only Edit1 and Memo1 are wired; the title
// and the other keywords are simply read when Button1 is pressed.
void TForm1::ConnectHandlers() {
    Wire(this, FileListBox1, &TFileListBox::OnClick, &TForm1::FileListBox1Click);
    Wire(this, BitBtn3, &TButton::OnClick, &TForm1::BitBtn3Click);
    Wire(this, DirectoryListBox1, &TDirectoryListBox::OnClick, &TForm1::DirectoryListBox1Click);
    Wire(this, DirectoryListBox1, &TDirectoryListBox::OnChange, &TForm1::DirectoryListBox1Change);
    Wire(this, FilterComboBox1, &TFilterComboBox::OnClick, &TForm1::FilterComboBox1Click);
    Wire(this, FilterComboBox1, &TFilterComboBox::OnDropDown, &TForm1::FilterComboBox1DropDown);
    Wire(this, Edit1, &TEdit::OnChange, &TForm1::Edit1Change);
    Wire(this, Button1, &TButton::OnClick, &TForm1::Button1Click);
    Wire(this, Memo1, &TMemo::OnChange, &TForm1::Memo1Change);
    Wire(this, Button2, &TButton::OnClick, &TForm1::Button2Click);
    Wire(this, Button3, &TButton::OnClick, &TForm1::Button3Click);
    Wire(this, BitBtn2, &TButton::OnClick, &TForm1::BitBtn2Click);
    Wire(this, BitBtn1, &TButton::OnClick, &TForm1::BitBtn1Click);
}

// The position is the keyword's number less one, most important first. The tab order, the spoken
// names, the storing and the reset all go through this array, so reordering it changes all of
// them.
std::array<TEdit*, 12> TForm1::KeywordInputs() const {
    return {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12};
}

void TForm1::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    // A window gets a show event each time it is shown again, for instance after being hidden. The
    // flag keeps later ones from pulling the focus away from where the user left it.
    if (!shown_) {
        shown_ = true;
        // Show where the focus is from the start: this window is made to be used by keys.
        setAttribute(Qt::WA_KeyboardFocusChange);
        TabbedNotebook1->TabStrip()->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::FirstShown() {
    // Its error box, for a start directory that cannot be read, comes over the window.
    Guarded([this] { FileListBox1->Update(); });
    // Must follow the update, whose reading it takes over. It runs even if the update failed,
    // because Guarded deals with the error inside its own call.
    DirectoryListBox1->TakeFileListsReading();
}

// Sets the starting texts. The constructor calls it through Guarded, so an error here does not
// stop the form from being built.
void TForm1::FormCreate() {
    Memo1->SetText(QString());
    Label16->SetCaption(QStringLiteral("Click to select file and press OK"));
    Label17->SetCaption(QStringLiteral("Description not stored yet"));
    Label18->SetCaption(QStringLiteral("File not processed yet"));
}

void TForm1::FileListBox1Click() {
    // A click in the file list is what makes the path available for storing; BitBtn3Click switches
    // the button off again once it is stored.
    BitBtn3->SetEnabled(true);
}

void TForm1::BitBtn3Click() {
    // Paths keep the file system's own encoding.
    StorePagePath(tagData_, FileListBox1->FileNameBytes().toStdString());
    BitBtn3->SetEnabled(false);
}

void TForm1::DirectoryListBox1Click() {
    // The choice of file has to be made again after a click on a folder, so OK waits for the next
    // FileListBox1Click.
    BitBtn3->SetEnabled(false);
    FileListBox1->Update();
    ShowDone(Label16, QStringLiteral("File selected"));
}

void TForm1::DirectoryListBox1Change() {
    FileListBox1->Update();
}

void TForm1::FilterComboBox1Click() {
    FileListBox1->Update();
}

void TForm1::FilterComboBox1DropDown() {
    FileListBox1->Update();
}

void TForm1::Edit1Change() {
    // Only Edit1 leads here, so it is the most important keyword that opens the way to storing
    // this step.
    Button1->SetEnabled(true);
}

void TForm1::Button1Click() {
    std::array<std::string, 12> keywords;
    const std::array<TEdit*, 12> inputs = KeywordInputs();
    // All twelve fields are copied in their places, blank ones as empty strings, so a gap does not
    // shift the keywords after it.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        keywords[i] = inputs[i]->Text().toStdString();
    }
    // As typed, in UTF-8: the page tagging writes them in the page's own encoding.
    StoreTitleAndKeywords(tagData_, title1->Text().toStdString(), keywords);
    Button1->SetEnabled(false);
}

void TForm1::Memo1Change() {
    Button2->SetEnabled(true);
}

void TForm1::Button2Click() {
    // Comes before the button and label change, so that an error while storing leaves the step
    // looking unfinished.
    StoreDescription(tagData_, Memo1->Text().toStdString());
    Button2->SetEnabled(false);
    ShowDone(Label17, QStringLiteral("Description stored in memory"));
}

void TForm1::Button3Click() {
    // Works on what the OK buttons stored, not on what the fields show now. If it throws, the
    // label below is not touched and the error goes to Guarded.
    TagPage(tagData_);
    ShowDone(Label18, QStringLiteral("File processed, please press RESET if you wish to process "
                                     "another file and return to STEP1"));
}

void TForm1::BitBtn2Click() {
    // The entries exist twice, in tagData_ and in the fields, and both are emptied here; clearing
    // one alone would leave the window showing something other than what is stored.
    ClearEntries(tagData_);
    // The title goes back to the prompt and not to an empty text, as it was when the form was
    // built.
    title1->SetText(TitlePrompt);
    for (TEdit* edit : KeywordInputs()) {
        edit->SetText(QString());
    }
    Memo1->SetText(QString());
}

void TForm1::BitBtn1Click() {
    if (TApplication* application = Application()) {
        application->Terminate(0);
    } else {
        // Ends the event loop with the same status when there is no TApplication to ask.
        QCoreApplication::exit(0);
    }
}

} // namespace pagewright
