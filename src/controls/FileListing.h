#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

namespace pagewright {

// One reading of a directory: what the Step 1 lists show of it. Visible (not dot) names only, files
// and subdirectories apart, each sorted by name case-insensitively (names alike but for case by
// their exact text, so the order is stable); symbolic links count as what they point to,
// dangling ones are left out. Names are kept in the file system's own bytes, which is what opening
// an entry needs, and decoded only for showing (a name that is not valid text shows with
// replacement characters). One reading is shared by every list that shows the directory.
class DirectoryListing {
public:
    qsizetype FileCount() const { return qsizetype(files_.size()); }
    qsizetype DirectoryCount() const { return qsizetype(directories_.size()); }
    QByteArray FileBytes(qsizetype i) const { return Bytes(files_[size_t(i)]); }
    QByteArray DirectoryBytes(qsizetype i) const { return Bytes(directories_[size_t(i)]); }
    QString FileName(qsizetype i) const { return Decoded(files_[size_t(i)]); }
    QString DirectoryName(qsizetype i) const { return Decoded(directories_[size_t(i)]); }
    // The name case-folded, as the lists sort and match masks by it (see MaskList).
    QStringView FoldedFileName(qsizetype i) const { return Folded(files_[size_t(i)]); }

    // Where a name lies in the buffers that hold them all (its bytes, and its case-folded
    // text): 100,000 names stay a few MiB.
    struct Span {
        quint32 start;
        quint32 length;
    };
    struct Entry {
        Span bytes;
        Span folded;
    };

private:
    friend std::shared_ptr<const DirectoryListing> EnterDirectoryBytes(const QByteArray& path);

    QByteArray Bytes(const Entry& entry) const {
        return names_.sliced(entry.bytes.start, entry.bytes.length);
    }
    QString Decoded(const Entry& entry) const;
    QStringView Folded(const Entry& entry) const {
        return QStringView(folded_).sliced(entry.folded.start, entry.folded.length);
    }
    void Sort(std::vector<Entry>& entries) const;

    QByteArray names_;
    QString folded_;
    std::vector<Entry> files_;       // regular files
    std::vector<Entry> directories_; // subdirectories
};

using DirectoryListingPtr = std::shared_ptr<const DirectoryListing>;

// Enters `path` (it becomes the process's current directory) and reads it once. The type of each
// entry comes from the directory itself; only links and entries of unknown type are looked up.
// Throws InOutError when the directory cannot be opened, entered or read; the current directory
// is then left as it was.
DirectoryListingPtr EnterDirectory(const QString& path);
// The same for a path given in the file system's own bytes.
DirectoryListingPtr EnterDirectoryBytes(const QByteArray& path);

// Throws the InOutError that entering and reading `path` would throw, and changes nothing.
void CheckDirectoryBytes(const QByteArray& path);

// The process's current directory; throws InOutError when it has none (removed meanwhile).
QString CurrentDirectory();
// The same in the file system's own bytes.
QByteArray CurrentDirectoryBytes();
// Where the Step 1 lists start: the process's current directory, or the path it had when it has
// been removed since, so that the lists show the way out of it. Throws InOutError when neither is
// known.
QByteArray StartDirectoryBytes();

// Paths are handled in the file system's own bytes, so that names that are not valid text still
// open; they are decoded only for showing.
// `dir` + "/" (none when it already ends in "/") + `name`.
QByteArray JoinPath(const QByteArray& dir, const QByteArray& name);
// An absolute path without "." and ".." parts and doubled "/"; a relative one is taken from `base`
// (the process's current directory when `base` is empty).
QByteArray AbsolutePath(const QByteArray& path, const QByteArray& base);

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
