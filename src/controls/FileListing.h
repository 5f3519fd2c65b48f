#pragma once

#include "controls/FileMasks.h"
#include "fileio/FolderListing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <string>
#include <vector>

namespace pagewright {

// One reading of a directory as the Step 1 lists show it (fileio's FolderEntries): files and
// subdirectories apart, each sorted by name case-insensitively (names alike but for case by
// their exact text, so the order is stable). Names are kept in the file system's own bytes,
// which is what opening an entry needs, and decoded only for showing (a name that is not valid
// text shows with replacement characters). Each entry keeps one sort key, its name decoded and
// case-folded, by which it is sorted and its masks matched; all names are in one buffer, and all
// keys in another. One reading is shared by every list that shows the directory.
class DirectoryListing {
public:
    qsizetype FileCount() const { return qsizetype(files_.size()); }
    qsizetype DirectoryCount() const { return qsizetype(directories_.size()); }
    QByteArray FileBytes(qsizetype i) const { return Bytes(files_[size_t(i)]); }
    QByteArray DirectoryBytes(qsizetype i) const { return Bytes(directories_[size_t(i)]); }
    QString FileName(qsizetype i) const { return Decoded(files_[size_t(i)]); }
    QString DirectoryName(qsizetype i) const { return Decoded(directories_[size_t(i)]); }
    // Whether a file's name passes the masks.
    bool FileMatches(qsizetype i, const MaskList& masks) const {
        return masks.MatchesFolded(Key(files_[size_t(i)]));
    }

    // What the directory looked like when read.
    const FolderStamp& Stamp() const { return stamp_; }

    // The reading `entries` made, sorted for showing.
    explicit DirectoryListing(FolderEntries entries);

    // The same reading with its subdirectories only: what the directory list keeps, so that a
    // reading of a million pages goes once the file list has read the directory again.
    std::shared_ptr<const DirectoryListing> DirectoriesOnly() const;

private:
    // Where an entry's name and key lie in their buffers.
    struct Entry {
        quint32 start;
        quint32 keyStart;
        quint16 length;
        quint16 keyLength;
    };

    QByteArray Bytes(const Entry& entry) const {
        return QByteArray(names_.data() + entry.start, entry.length);
    }
    QStringView Key(const Entry& entry) const {
        return QStringView(keys_).sliced(entry.keyStart, entry.keyLength);
    }
    QString Decoded(const Entry& entry) const;
    Entry Add(std::string_view name);
    void Sort(std::vector<Entry>& entries) const;

    std::string names_;
    QString keys_;
    std::vector<Entry> files_;       // regular files
    std::vector<Entry> directories_; // subdirectories
    FolderStamp stamp_;
};

using DirectoryListingPtr = std::shared_ptr<const DirectoryListing>;

// Enters `path` (it becomes the process's current directory) and reads it once (EnterFolder).
// Throws InOutError when the directory cannot be opened, entered or read, or does not answer;
// the current directory is then left as it was.
DirectoryListingPtr EnterDirectory(const QString& path);
// The same for a path given in the file system's own bytes.
DirectoryListingPtr EnterDirectoryBytes(const QByteArray& path);
// The same, but `shown`, a reading of the same path, is kept when the directory has not changed
// since (EnterFolderIfChanged): moving in the lists reads nothing it has just read.
DirectoryListingPtr ReEnterDirectoryBytes(const QByteArray& path, DirectoryListingPtr shown);

// Throws the InOutError that entering and reading `path` would throw, and changes nothing.
void CheckDirectoryBytes(const QByteArray& path);

// The process's current directory; throws InOutError when it has none (removed meanwhile).
QString CurrentDirectory();
// The same in the file system's own bytes.
QByteArray CurrentDirectoryBytes();
// Where the Step 1 lists start (StartFolderPath).
QByteArray StartDirectoryBytes();

// Paths in the file system's own bytes (fileio's Paths.h).
QByteArray JoinPath(const QByteArray& dir, const QByteArray& name);
QByteArray AbsolutePath(const QByteArray& path, const QByteArray& base);

} // namespace pagewright
