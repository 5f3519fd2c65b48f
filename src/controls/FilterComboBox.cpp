#include "controls/FilterComboBox.h"

#include "controls/Application.h"

#include <QStringList>

namespace pagewright {

TFilterComboBox::TFilterComboBox(QWidget* parent) : TPickList(parent) {
    SetFilter(QStringLiteral("Web pages|*.html;*.htm|All files (*.*)|*.*"));
    connect(this, &QComboBox::activated, this, &TFilterComboBox::Picked);
}

void TFilterComboBox::SetFilter(const QString& filter) {
    filter_ = filter;
    clear();
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        addItem(parts[i], i + 1 < parts.size() ? parts[i + 1] : QString());
    }
}

void TFilterComboBox::SetFileList(TFileListBox* files) {
    files_ = files;
}

QString TFilterComboBox::Mask() const {
    return currentData(Qt::UserRole).toString();
}

void TFilterComboBox::showPopup() {
    Guarded([this] { emit OnDropDown(); });
    QComboBox::showPopup();
}

void TFilterComboBox::Picked(int) {
    Guarded([this] {
        // A pick handler that fails ends the pick: the file list keeps its masks, and the user
        // sees one error box, not a second one for the same directory.
        CallHandlers([this] { emit OnClick(); });
        if (files_ != nullptr) {
            files_->SetMask(Mask());
        }
    });
}

} // namespace pagewright
