#pragma once

// What the lists' tests beside slowfs mounts share: a folder of the test's own, with "site" and
// its page in it, the mounts made in it, and the error boxes shown meanwhile.
#include "../fuse/SlowMount.h"
#include "controls/Application.h"
#include "controls/DirectoryListBox.h"
#include "controls/FileListBox.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pagewright::testing {

// The folder and file lists of Step 1, placed and wired as the window has them: the file list
// follows the folder list's changes and selections. Shown by whoever adds the rest.
struct FolderAndFileLists {
    QWidget page;
    TFileListBox* files = new TFileListBox(&page);
    TDirectoryListBox* dirs = new TDirectoryListBox(files, &page);

    FolderAndFileLists() {
        dirs->setGeometry(8, 64, 150, 225);
        files->setGeometry(176, 64, 153, 225);
        QObject::connect(dirs, &TDirectoryListBox::OnClick, files, &TFileListBox::Update);
    }
};

class SlowMountTest : public QObject {
public:
    // `noNamespace` says why the test could not have a mount namespace of its own; empty if it has.
    explicit SlowMountTest(std::string noNamespace) : noNamespace_(std::move(noNamespace)) {}

protected:
    // Makes the folder with `folders` (of "site" and below) and site/page.htm, and collects the
    // error boxes. Skips the test where there is no namespace to mount in.
    void SetUpSite(const QString& folders) {
        if (!noNamespace_.empty()) {
            QSKIP(noNamespace_.c_str());
        }
        savedCwd_ = QDir::currentPath();
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        root_ = QDir(tmp_->path()).canonicalPath();
        QVERIFY(QDir(root_).mkpath(folders));
        QFile page(Path(QStringLiteral("site/page.htm")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        errors_.clear();
        Application()->SetErrorSink(
            [this](const QString& message, const QString&) { errors_.append(message); });
    }

    void TearDownSite() {
        Application()->SetErrorSink(nullptr);
        QDir::setCurrent(savedCwd_); // off the mounts before they go
        mounts_.clear();             // released before their folders go
        tmp_.reset();
    }

    // Mounts slowfs with `options` on `name` in the test's folder; null (and skip_ says why)
    // where it cannot be mounted.
    SlowMount* Mount(const QString& name, const std::vector<std::string>& options) {
        mounts_.push_back(
            std::make_unique<SlowMount>(QFile::encodeName(Path(name)).toStdString(), options));
        if (const std::string why = mounts_.back()->Mount(); !why.empty()) {
            skip_ = why;
            return nullptr;
        }
        return mounts_.back().get();
    }
    QString Path(const QString& name) const { return root_ + u'/' + name; }
    const QString& Root() const { return root_; }
    void UnmountAll() { mounts_.clear(); }

    std::string skip_;
    QList<QString> errors_;

private:
    std::string noNamespace_;
    std::unique_ptr<QTemporaryDir> tmp_;
    QString root_;
    QString savedCwd_;
    std::vector<std::unique_ptr<SlowMount>> mounts_;
};

} // namespace pagewright::testing
