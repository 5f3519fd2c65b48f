// Every text of the window against what is behind it, measured from the window's own pixels
// under a light and a dark system palette: at least 4.5 to 1 (relative luminance, as WCAG
// defines it). The navy and maroon texts need a light page behind them, whatever the system's.
#include "WindowTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

using namespace pagewright;

namespace {

double Channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb rgb) {
    return 0.2126 * Channel(qRed(rgb)) + 0.7152 * Channel(qGreen(rgb)) +
           0.0722 * Channel(qBlue(rgb));
}

double Ratio(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that fills most of `box`.
QRgb Background(const QImage& image, const QRect& box) {
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb most = 0;
    int count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > count) {
            most = it.key();
            count = it.value();
        }
    }
    return most;
}

// The contrast of the text in `box`: its strongest pixel against the colour behind it. An icon
// beside the text must not stand in for it, so only the right half of the text counts, found
// from the last column that stands out from the background (a gradient's shades do not).
struct Measured {
    double ratio = 1;
    QRgb text = 0;
    QRgb background = 0;
};

Measured Measure(const QImage& image, QRect box, int textWidth) {
    box = box.intersected(image.rect());
    Measured measured;
    if (box.isEmpty()) {
        return measured;
    }
    measured.background = Background(image, box);
    auto columnStandsOut = [&](int x) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            if (Ratio(image.pixel(x, y), measured.background) >= 1.5) {
                return true;
            }
        }
        return false;
    };
    int last = box.right();
    while (last >= box.left() && !columnStandsOut(last)) {
        --last;
    }
    int first = box.left();
    if (last < box.left()) {
        // Text too faint to stand out at all is measured over the whole box.
        last = box.right();
    } else {
        first = std::max(first, last - std::max(textWidth / 2, 2));
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = first; x <= last; ++x) {
            const double ratio = Ratio(image.pixel(x, y), measured.background);
            if (ratio > measured.ratio) {
                measured.ratio = ratio;
                measured.text = image.pixel(x, y);
            }
        }
    }
    return measured;
}

struct Text {
    QString what;
    QRect box; // in the window's pixels
    int width; // of the text, in pixels
};

QRect InWindow(QWidget* widget, const QRect& rect) {
    return rect.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

int WidthOf(QWidget* widget, const QString& text) {
    QString shown = text;
    shown.remove(u'&');
    return widget->fontMetrics().horizontalAdvance(shown);
}

// How far inside a control its frame and bevel reach.
constexpr int Frame = 3;

// Where each kind of control draws its text, and the text it draws there.
QList<Text> TextsOf(QWidget* widget) {
    const QString name = widget->objectName();
    if (auto* label = qobject_cast<TLabel*>(widget)) {
        return {{name, InWindow(label, label->contentsRect()), WidthOf(label, label->Caption())}};
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) { // a hint shown
        return {
            {label->text(), InWindow(label, label->contentsRect()), WidthOf(label, label->text())}};
    }
    if (auto* edit = qobject_cast<TEdit*>(widget)) {
        return {{name, InWindow(edit, edit->rect().adjusted(Frame, Frame, -Frame, -Frame)),
                 WidthOf(edit, edit->Text())}};
    }
    if (auto* memo = qobject_cast<TMemo*>(widget)) {
        return {{name, InWindow(memo->viewport(), memo->viewport()->rect()),
                 WidthOf(memo, memo->Text())}};
    }
    if (auto* button = qobject_cast<TButton*>(widget)) {
        return {{name, InWindow(button, button->rect().adjusted(Frame, Frame, -Frame, -Frame)),
                 WidthOf(button, button->Caption())}};
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect box = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, combo);
        return {{name, InWindow(combo, box), WidthOf(combo, combo->currentText())}};
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        QList<Text> texts;
        for (int i = 0; i < tabs->count(); ++i) {
            // Inside the tab's outline.
            const QRect box = tabs->tabRect(i).adjusted(4, 3, -4, -2);
            texts.append({tabs->tabText(i), InWindow(tabs, box), WidthOf(tabs, tabs->tabText(i))});
        }
        return texts;
    }
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        QList<Text> texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                // "Text\tShortcut": the shortcut, drawn at the right, is what is measured.
                const QStringList parts = action->text().split(u'\t');
                texts.append({QString(parts.constFirst()).remove(u'&'),
                              InWindow(menu, menu->actionGeometry(action).adjusted(2, 1, -2, -1)),
                              WidthOf(menu, parts.constLast())});
            }
        }
        return texts;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        QList<Text> texts;
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            // At a scale the list's border may be drawn over the outermost pixels of its
            // entries' area: they are no part of an entry's text.
            const QRect inside = view->viewport()->rect().adjusted(1, 1, -1, -1);
            const QRect box = view->visualRect(index).intersected(inside);
            if (box.isEmpty()) {
                continue;
            }
            const QString text = index.data().toString();
            texts.append({name + QStringLiteral(" \"%1\"").arg(text),
                          InWindow(view->viewport(), box), WidthOf(view, text)});
        }
        return texts;
    }
    return {};
}

// The dark scheme of a common Qt theme tool ("darker"), as an application palette.
QPalette DarkPalette() {
    // In the order of QPalette::ColorRole, from WindowText to PlaceholderText.
    const char* active[] = {"#ffffff", "#424245", "#979797",  "#5e5c5b", "#302f2e", "#4a4947",
                            "#ffffff", "#ffffff", "#ffffff",  "#3d3d3d", "#222020", "#e7e4e0",
                            "#12608a", "#f9f9f9", "#0986d3",  "#a70b06", "#5c5b5a", "#ffffff",
                            "#3f3f36", "#ffffff", "#80ffffff"};
    QPalette palette;
    for (int role = 0; role < int(std::size(active)); ++role) {
        palette.setColor(QPalette::All, QPalette::ColorRole(role), QColor(active[role]));
    }
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    }
    return palette;
}

// What falls short in `window`'s pixels among the texts of `widgets`, one line each.
QStringList Illegible(QWidget* window, const QList<QWidget*>& widgets, QSet<QString>& measured) {
    const QImage image = window->grab().toImage();
    QStringList failures;
    for (QWidget* widget : widgets) {
        for (const Text& text : TextsOf(widget)) {
            // Boxes are in the window's units, pixels in the screen's (more of them when
            // scaled): the pixels wholly inside the box, not the frame around it.
            const qreal scale = image.devicePixelRatio();
            const QRectF scaled(QPointF(text.box.topLeft()) * scale,
                                QSizeF(text.box.size()) * scale);
            const QRect box(
                QPoint(int(std::ceil(scaled.left())), int(std::ceil(scaled.top()))),
                QPoint(int(std::floor(scaled.right())) - 1, int(std::floor(scaled.bottom())) - 1));
            const Measured result = Measure(image, box, qRound(text.width * scale));
            measured << widget->objectName() << text.what;
            if (result.ratio < 4.5) {
                failures << QStringLiteral("%1: %2:1 (%3 on %4)")
                                .arg(text.what)
                                .arg(result.ratio, 0, 'f', 1)
                                .arg(QColor(result.text).name(), QColor(result.background).name());
            }
        }
    }
    return failures;
}

} // namespace

class ContrastTest : public QObject {
    Q_OBJECT

    QPalette system_;

private slots:
    void initTestCase() { system_ = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(system_); }

    void everyTextIsLegible_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("buttonsEnabled");
        QTest::addColumn<bool>("changedWhileShown");
        QTest::newRow("light system palette")
            << QApplication::style()->standardPalette() << true << false;
        QTest::newRow("dark system palette") << DarkPalette() << true << false;
        QTest::newRow("dark system palette, OK buttons disabled")
            << DarkPalette() << false << false;
        QTest::newRow("turned dark while the window is up") << DarkPalette() << true << true;
    }

    void everyTextIsLegible() {
        QFETCH(QPalette, palette);
        QFETCH(bool, buttonsEnabled);
        QFETCH(bool, changedWhileShown);
        if (!changedWhileShown) {
            QApplication::setPalette(palette);
        }
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        if (changedWhileShown) {
            QApplication::setPalette(palette);
        }
        form->title1->SetText(QStringLiteral("My page"));
        for (int i = 1; i <= 12; ++i) {
            form->findChild<TEdit*>(QStringLiteral("Edit%1").arg(i))
                ->SetText(QStringLiteral("keyword%1").arg(i));
        }
        form->Memo1->SetText(QStringLiteral("A page about pages"));
        for (TButton* button :
             std::initializer_list<TButton*>{form->BitBtn3, form->Button1, form->Button2}) {
            button->SetEnabled(buttonsEnabled);
        }
        // One list entry selected, one not.
        form->DirectoryListBox1->setCurrentIndex(form->DirectoryListBox1->model()->index(0, 0));

        QStringList failures;
        QSet<QString> measured;
        for (int page = 0; page < form->TabbedNotebook1->PageCount(); ++page) {
            form->TabbedNotebook1->SetPageIndex(page);
            form->TabbedNotebook1->TabStrip()->setFocus(Qt::OtherFocusReason);
            QList<QWidget*> shown{form->TabbedNotebook1->TabStrip()};
            for (QWidget* widget : form->findChildren<QWidget*>()) {
                if (widget->isVisible() && !widget->objectName().isEmpty()) {
                    shown << widget;
                }
            }
            failures << Illegible(form.operator->(), shown, measured);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        // Nothing that shows text went unmeasured.
        QStringList all{
            "Step 1",       "Step 2",         "Step 3",          "Step 4", "DirectoryListBox1",
            "FileListBox1", "DriveComboBox1", "FilterComboBox1", "title1", "Memo1"};
        for (int i : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18}) {
            all << QStringLiteral("Label%1").arg(i);
        }
        for (int i = 1; i <= 12; ++i) {
            all << QStringLiteral("Edit%1").arg(i);
        }
        for (int i = 1; i <= 3; ++i) {
            all << QStringLiteral("Button%1").arg(i) << QStringLiteral("BitBtn%1").arg(i);
        }
        for (const QString& name : all) {
            QVERIFY2(measured.contains(name), qPrintable(name));
        }
    }

    // What the window opens over itself, in the colours the program has from its start: the
    // list a selector drops down, its entry shown picked out, the menu of a text input, its
    // first entry picked out and some of the others disabled, and the hint of a keyword input.
    void dropDownsAndMenus() {
        testing::ShownWindow form;
        QVERIFY(form.Ready());
        QSet<QString> measured;
        TFilterComboBox* filter = form->FilterComboBox1;
        filter->showPopup();
        QVERIFY(QTest::qWaitForWindowExposed(filter->view()->window()));
        QStringList failures = Illegible(filter->view()->window(), {filter->view()}, measured);
        filter->hidePopup();

        form->TabbedNotebook1->SetPageIndex(1);
        std::unique_ptr<QMenu> menu(form->title1->createStandardContextMenu());
        menu->popup(form->title1->mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        menu->setActiveAction(menu->actions().constFirst());
        failures << Illegible(menu.get(), {menu.get()}, measured);
        menu->hide();

        TEdit* keyword = form->Edit1;
        QToolTip::showText(keyword->mapToGlobal(QPoint(10, 10)), keyword->toolTip(), keyword);
        QLabel* tip = nullptr;
        QVERIFY(QTest::qWaitFor([&tip] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->inherits("QTipLabel") && widget->isVisible()) {
                    tip = qobject_cast<QLabel*>(widget);
                }
            }
            return tip != nullptr;
        }));
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        failures << Illegible(tip, {tip}, measured);
        QToolTip::hideText();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        for (const char* text : {"\"Web pages\"", "\"All files (*.*)\"", "Undo", "Paste",
                                 "Select All", "Most important keyword"}) {
            QVERIFY2(std::any_of(measured.cbegin(), measured.cend(),
                                 [text](const QString& what) { return what.endsWith(text); }),
                     text);
        }
    }
};

PAGEWRIGHT_QT_TEST_MAIN(ContrastTest)
#include "ContrastTest.moc"
