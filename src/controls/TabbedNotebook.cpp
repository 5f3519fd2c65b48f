/*
 * Joins a tab strip to a list of pages through a shared index: tab i belongs to pages_[i]. Clicks,
 * arrow keys and SetPageIndex all change the strip's current tab, whose signal runs ShowPage to
 * swap the pages and raise OnChange. Arrange places the strip and the pages by hand, and
 * paintEvent draws the frame around them.
 */
#include "controls/TabbedNotebook.h"

#include "controls/Keys.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>

namespace pagewright {

TTabPage::TTabPage(const QString& caption, QWidget* parent)
    : TContainer(parent), caption_(caption) {
    // A screen reader names the page as its tab does.
    setAccessibleName(caption);
}

TTabStrip::TTabStrip(QWidget* parent) : QTabBar(parent) {
    // A click on a tab takes the focus as well, so it never stays on a page being hidden.
    setFocusPolicy(Qt::StrongFocus);
    // The notebook paints the frame under the tabs itself, in its paintEvent.
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
}

void TTabStrip::keyPressEvent(QKeyEvent* event) {
    const int n = count();
    if (n > 0 && HeldModifiers(event) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Adding n keeps the remainder from going negative: with 3 tabs, going back from 0
            // gives (0 + 3 - 1) % 3 = 2.
            setCurrentIndex((currentIndex() + n - 1) % n);
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            setCurrentIndex((currentIndex() + 1) % n);
            event->accept();
            return;
        default:
            break;
        }
    }
    QTabBar::keyPressEvent(event);
}

TTabbedNotebook::TTabbedNotebook(QWidget* parent) : QWidget(parent), tabs_(new TTabStrip(this)) {
    connect(tabs_, &QTabBar::currentChanged, this, &TTabbedNotebook::ShowPage);
}

TTabPage* TTabbedNotebook::AddPage(const QString& caption) {
    auto* page = new TTabPage(caption, this);
    // The page must be in the list before its tab is added: the first tab becomes current at once,
    // which runs ShowPage(0) and so raises OnChange from within this call.
    pages_.append(page);
    page->setVisible(pages_.size() == 1);
    tabs_->addTab(caption);
    Arrange();
    return page;
}

void TTabbedNotebook::ShowPage(int index) {
    // Show the new page before hiding the old, so a focus inside the old one has somewhere to go.
    if (TTabPage* page = Page(index)) {
        page->show();
    }
    // An index of -1, which the strip reports when it has no current tab, finds no page above and
    // hides them all here.
    for (int i = 0; i < PageCount(); ++i) {
        if (i != index) {
            pages_[i]->hide();
        }
    }
    emit OnChange();
}

void TTabbedNotebook::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

void TTabbedNotebook::Arrange() {
    const QSize strip = tabs_->sizeHint();
    // The strip's bottom meets the frame's top at PageTop - 2: a strip 18 high starts at 24 - 2 -
    // 18 = 4, and one higher than 22 starts at 0.
    tabs_->setGeometry(2, std::max(0, PageTop - 2 - strip.height()), strip.width(), strip.height());
    for (TTabPage* page : pages_) {
        page->setGeometry(PageLeft, PageTop, width() - 2 * PageLeft, height() - PageTop - 4);
    }
}

void TTabbedNotebook::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, PageTop - 2, width(), height() - (PageTop - 2));
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = tabs_->sizeHint();
    frame.tabBarRect = tabs_->geometry();
    // tabRect is relative to the strip, while the frame is drawn in the notebook's coordinates.
    frame.selectedTabRect = tabs_->tabRect(tabs_->currentIndex()).translated(tabs_->pos());
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

} // namespace pagewright
