#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace pagewright {

// Whether `name` matches one mask ("*" any run, "?" one character), case-insensitively.
// A mask ending in ".*" also matches names without an extension, and a mask with a three-character
// extension also matches longer extensions that begin with it ("*.htm" matches "a.html"), as file
// names matched through their short forms do on the system whose masks the program keeps.
bool MatchesMask(const QString& name, const QString& mask);

// Whether `name` matches any of the masks of a list separated by semicolons ("*.html;*.htm").
// An empty list matches every name.
bool MatchesMasks(const QString& name, const QString& masks);

// A mask list prepared once for matching many names (MatchesMasks).
class MaskList {
public:
    explicit MaskList(const QString& masks);
    // `foldedName` is the name after QString::toCaseFolded().
    bool MatchesFolded(QStringView foldedName) const;

private:
    QStringList folded_;
};

} // namespace pagewright
