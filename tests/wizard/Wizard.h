#pragma once

// What the wizard tests share: a temporary directory of real pages that is the process's current
// directory while a test runs, the window shown on it, the error boxes and exit requests the
// application records instead of acting on them, and the user's hands (clicks and keys on the
// real child widgets).

#include "../QtTestMain.h"
#include "Unit1.h"
#include "controls/Application.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace wizardtest {

using pagewright::TForm1;

const QColor Navy(0, 0, 128);
const QColor Maroon(128, 0, 0);

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return file.readAll();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file below `root` with its bytes, so a test can tell that nothing on disk changed.
inline QMap<QString, QByteArray> Snapshot(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), ReadBytes(path));
    }
    return files;
}

struct ShownBox {
    QString message;
    QString caption;
};

// One test's world: its own directory (made current, the old one put back after), the window,
// and what the application was asked to show or do.
class Workspace {
public:
    Workspace() : previous_(QDir::currentPath()) {
        root_ = QDir(tmp_.path()).canonicalPath();
        QDir::setCurrent(root_);
        pagewright::Application()->SetErrorSink(
            [this](const QString& message, const QString& caption) {
                boxes.push_back({message, caption});
            });
        pagewright::Application()->SetTerminateSink(
            [this](int code) { exitCodes.push_back(code); });
    }
    ~Workspace() {
        form_.reset();
        pagewright::Application()->SetErrorSink({});
        pagewright::Application()->SetTerminateSink({});
        QDir::setCurrent(previous_);
        // Names that are not text cannot be removed through QString paths; the bytes can.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(tmp_.path()).toStdString(), ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    bool Valid() const { return tmp_.isValid(); }
    QString Root() const { return root_; }
    QString Path(const QString& relative) const { return root_ + u'/' + relative; }

    bool Write(const QString& relative, const QByteArray& bytes) const {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        return WriteBytes(path, bytes);
    }
    bool MakeDir(const QString& relative) const { return QDir(root_).mkpath(relative); }

    // The window, started in `start` (the directory the lists read at start), shown and active.
    TForm1& Open(const QString& start = {}) {
        QDir::setCurrent(start.isEmpty() ? root_ : start);
        form_ = std::make_unique<TForm1>();
        form_->show();
        active_ = QTest::qWaitForWindowActive(form_.get());
        return *form_;
    }
    bool Active() const { return active_; }

    std::vector<ShownBox> boxes;
    std::vector<int> exitCodes;

private:
    QString previous_;
    QTemporaryDir tmp_;
    QString root_;
    std::unique_ptr<TForm1> form_;
    bool active_ = false;
};

// ---- the user's hands ----

inline QWidget* Focused() {
    return QApplication::focusWidget();
}

// Clicks the tab of a step (0 for Step 1).
inline void ShowStep(TForm1& form, int index) {
    QTabBar* tabs = form.TabbedNotebook1->TabStrip();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// Row of the entry showing `text` (the last one when several do), or -1.
inline int Entry(const pagewright::TListBox* list, const QString& text) {
    for (int row = list->count() - 1; row >= 0; --row) {
        if (list->Text(row) == text) {
            return row;
        }
    }
    return -1;
}

inline QStringList Entries(const pagewright::TListBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.append(list->Text(i));
    }
    return texts;
}

inline QString SelectedEntry(const pagewright::TListBox* list) {
    const int row = list->SelectedRow();
    return row < 0 ? QString() : list->Text(row);
}

inline QPoint EntryPoint(pagewright::TListBox* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

inline bool ClickEntry(pagewright::TListBox* list, const QString& text) {
    const int row = Entry(list, text);
    if (row < 0) {
        return false;
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, EntryPoint(list, row));
    return true;
}

// A double click as a mouse makes it: a first click, then the second press reported as double.
inline bool DoubleClickEntry(pagewright::TListBox* list, const QString& text) {
    const int row = Entry(list, text);
    if (row < 0) {
        return false;
    }
    const QPoint at = EntryPoint(list, row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// A double click as a user makes it on the screen, where an error box is modal: a box that the
// first click brings up takes the second one.
inline bool DoubleClickEntryPastBoxes(const Workspace& ws, pagewright::TListBox* list,
                                      const QString& text) {
    const int row = Entry(list, text);
    if (row < 0) {
        return false;
    }
    const QPoint at = EntryPoint(list, row);
    const std::size_t boxes = ws.boxes.size();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (ws.boxes.size() == boxes) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    return true;
}

// A click in the middle of a control; only a control on screen can be clicked.
inline void Click(QWidget* widget) {
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + " is not shown"));
    QTest::mouseClick(widget, Qt::LeftButton);
}

inline void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), key, modifiers);
}

// Types into the focused control, one key per character; characters beyond ASCII come as the
// key's text, as a keyboard layout or input method delivers them.
inline void Type(const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
            QTest::keyClick(Focused(), ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        }
    }
}

// Moves the focus with Tab (or Shift+Tab) until `target` has it; false when it never does.
inline bool TabTo(QWidget* target, bool backwards = false) {
    for (int step = 0; step < 40 && Focused() != target; ++step) {
        QTest::keyClick(Focused(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return Focused() == target;
}

// ---- the steps as a user does them ----

// Step 1: the page `name` in the directory shown, confirmed with OK.
inline bool ConfirmPage(TForm1& form, const QString& name) {
    ShowStep(form, 0);
    if (!ClickEntry(form.FileListBox1, name) || !form.BitBtn3->isEnabled()) {
        return false;
    }
    Click(form.BitBtn3);
    return true;
}

// Step 2: the title typed over what it holds (Tab into the input selects it), then each keyword
// input in turn by Tab, its text selected (Ctrl+A) and typed over, an empty text leaving an input
// as it is; Enter presses OK.
inline bool ConfirmTitleAndKeywords(TForm1& form, const QString& title,
                                    const QStringList& keywords) {
    ShowStep(form, 1);
    if (!TabTo(form.title1)) {
        return false;
    }
    Type(title);
    for (const QString& keyword : keywords) {
        Key(Qt::Key_Tab);
        if (!keyword.isEmpty()) {
            Key(Qt::Key_A, Qt::ControlModifier);
            Type(keyword);
        }
    }
    Key(Qt::Key_Return);
    return !form.Button1->isEnabled();
}

// Step 3: the description typed into the memo (each "\n" an Enter), confirmed with OK.
inline void ConfirmDescription(TForm1& form, const QString& text) {
    ShowStep(form, 2);
    Click(form.Memo1->viewport());
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            Key(Qt::Key_Return);
        }
        Type(lines[i]);
    }
    Click(form.Button2);
}

inline void Process(TForm1& form) {
    ShowStep(form, 3);
    Click(form.Button3);
}

// ---- the tagged page, written out from its layout ----

inline QByteArray HeaderLines(const QByteArray& keywords, const QByteArray& description,
                              const QByteArray& title, const QByteArray& comment) {
    return "<HTML>\r\n"
           "\r\n" +
           comment +
           "\r\n"
           "<META NAME=\"keywords\" CONTENT=\"" +
           keywords +
           "\">\r\n"
           "<META NAME=\"description\" CONTENT=\"" +
           description +
           "\">\r\n"
           "<HEAD>\r\n"
           "<TITLE>" +
           title +
           "</TITLE>\r\n"
           "</HEAD>\r\n"
           "\r\n";
}

// Line 3 of a tagged page: the generator comment, whose credit wording is free.
inline QByteArray GeneratorComment(const QByteArray& page) {
    const qsizetype start = page.indexOf("\r\n\r\n");
    if (start < 0) {
        return {};
    }
    const qsizetype end = page.indexOf("\r\n", start + 4);
    return end < 0 ? QByteArray() : page.mid(start + 4, end - start - 4);
}

inline bool IsGeneratorComment(const QByteArray& line) {
    return line.startsWith("<!-- Meta tags created by Pagewright\xAE, ") && line.endsWith(" -->") &&
           !line.contains('\r') && !line.contains('\n');
}

} // namespace wizardtest
