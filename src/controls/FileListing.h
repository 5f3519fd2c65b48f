#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pagewright {

// What a directory holds that the Step 1 lists show: visible (not dot) names, each list sorted
// by CompareNames. Symbolic links count as what they point to; dangling ones are left out.
// Names are decoded for showing (a name that is not valid text shows with replacement
// characters); the *Bytes lists hold the file system's own bytes of the name at the same index,
// which is what opening the entry needs.
struct DirectoryEntries {
    QStringList files;       // regular files
    QStringList directories; // subdirectories
    QList<QByteArray> fileBytes;
    QList<QByteArray> directoryBytes;
};

// Enters `path` (it becomes the process's current directory) and reads it. Throws InOutError when
// the directory cannot be opened, entered or read; the current directory is then left as it was.
DirectoryEntries EnterDirectory(const QString& path);
// The same for a path given in the file system's own bytes.
DirectoryEntries EnterDirectoryBytes(const QByteArray& path);

// The process's current directory; throws InOutError when it has none (removed meanwhile).
QString CurrentDirectory();
// The same in the file system's own bytes.
QByteArray CurrentDirectoryBytes();

// Paths are handled in the file system's own bytes, so that names that are not valid text still
// open; they are decoded only for showing.
// `dir` + "/" (none when it already ends in "/") + `name`.
QByteArray JoinPath(const QByteArray& dir, const QByteArray& name);
// An absolute path without "." and ".." parts and doubled "/"; a relative one is taken from `base`
// (the process's current directory when `base` is empty).
QByteArray AbsolutePath(const QByteArray& path, const QByteArray& base);

// Name order of the lists: case-insensitive, ties broken by the exact text so the order is stable.
bool NameLess(const QString& a, const QString& b);

// Whether `name` matches one mask ("*" any run, "?" one character), case-insensitively.
// A mask ending in ".*" also matches names without an extension, and a mask with a three-character
// extension also matches longer extensions that begin with it ("*.htm" matches "a.html"), as file
// names matched through their short forms do on the system whose masks the program keeps.
bool MatchesMask(const QString& name, const QString& mask);

// Whether `name` matches any of the masks of a list separated by semicolons ("*.html;*.htm").
// An empty list matches every name.
bool MatchesMasks(const QString& name, const QString& masks);

} // namespace pagewright
