#pragma once

#include "../QtTestMain.h"
#include "Unit1.h"
#include "controls/Application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace pagewright::testing {

// The window, shown and active, started in a temporary directory of its own that holds a page,
// so the Step 1 lists have something to show and the process's directory is put back after.
class ShownWindow {
public:
    ShownWindow() : previous_(QDir::currentPath()) {
        QDir(dir_.path()).mkdir(QStringLiteral("sub"));
        QFile page(dir_.filePath(QStringLiteral("page.htm")));
        if (page.open(QIODevice::WriteOnly)) {
            page.write("<html><body>\r\n</body></html>\r\n");
        }
        QDir::setCurrent(dir_.path());
        form_ = std::make_unique<TForm1>();
        form_->show();
        ready_ = QTest::qWaitForWindowActive(form_.get());
    }
    ~ShownWindow() {
        form_.reset();
        QDir::setCurrent(previous_);
    }

    TForm1& operator*() const { return *form_; }
    TForm1* operator->() const { return form_.get(); }
    bool Ready() const { return ready_; }
    QString Path() const { return dir_.path(); }

private:
    QString previous_;
    QTemporaryDir dir_;
    std::unique_ptr<TForm1> form_;
    bool ready_ = false;
};

} // namespace pagewright::testing
