#pragma once

#include "controls/FileListBox.h"
#include "controls/PickList.h"

#include <QPointer>
#include <QString>

namespace pagewright {

// The file kinds to list: each entry a description and its masks.
class TFilterComboBox : public TPickList {
    Q_OBJECT

public:
    explicit TFilterComboBox(QWidget* parent = nullptr);

    // "Web pages|*.html;*.htm|All files (*.*)|*.*": description and masks in turn.
    void SetFilter(const QString& filter);
    QString Filter() const { return filter_; }

    void SetFileList(TFileListBox* files);

    // The masks of the entry shown.
    QString Mask() const;

    void showPopup() override;

signals:
    // The user picked an entry; afterwards the selector hands its masks to the file list.
    void OnClick();
    // Its list is about to drop down.
    void OnDropDown();

private:
    void Picked(int index);

    QString filter_;
    QPointer<TFileListBox> files_;
};

} // namespace pagewright
