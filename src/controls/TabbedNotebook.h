#pragma once

#include "controls/Panel.h"

#include <QList>
#include <QTabBar>

namespace pagewright {

// One page of a tabbed notebook.
class TTabPage : public TContainer {
    Q_OBJECT

public:
    explicit TTabPage(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return caption_; }

private:
    QString caption_;
};

// The notebook's strip of tabs: Left/Up shows the previous page and Right/Down the next, both
// wrapping around at the ends.
class TTabStrip : public QTabBar {
    Q_OBJECT

public:
    explicit TTabStrip(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Pages with a tab each, one shown at a time. A page's area starts PageLeft pixels from the
// left and PageTop from the top of the notebook, below the tab strip.
class TTabbedNotebook : public QWidget {
    Q_OBJECT

public:
    static constexpr int PageLeft = 4;
    static constexpr int PageTop = 24;

    explicit TTabbedNotebook(QWidget* parent = nullptr);

    TTabPage* AddPage(const QString& caption);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabPage* Page(int index) const { return pages_.value(index); }

    int PageIndex() const { return tabs_->currentIndex(); }
    void SetPageIndex(int index) { tabs_->setCurrentIndex(index); }
    TTabPage* ActivePage() const { return Page(PageIndex()); }

    TTabStrip* TabStrip() const { return tabs_; }

signals:
    // The page shown changed.
    void OnChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowPage(int index);
    void Arrange();

    TTabStrip* tabs_;
    QList<TTabPage*> pages_;
};

} // namespace pagewright
