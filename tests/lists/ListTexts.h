#pragma once

#include "controls/ListBox.h"

#include <QStringList>

namespace pagewright::testing {

// The texts a list's entries show, in order.
inline QStringList Texts(const TListBox& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) {
        texts.append(list.Text(i));
    }
    return texts;
}

} // namespace pagewright::testing
