/*
 * Turns a raw folder reading into a listing sorted for showing, and wraps fileio's folder and path
 * functions in Qt types. A listing's entries hold offsets into one buffer of names and one of sort
 * keys, so both are filled before anything is sorted. Entering a directory leads from the path's
 * bytes through fileio's entries to a shared, const listing; entering it again can give back the
 * one already shown.
 */
#include "controls/FileListing.h"

#include "controls/Application.h"
#include "fileio/CurrentFolder.h"
#include "fileio/Paths.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace pagewright {

// The name buffer is taken over before the spans are read, which works because a span holds an
// offset and a length, not a pointer.
DirectoryListing::DirectoryListing(FolderEntries entries)
    : names_(std::move(entries.names)), stamp_(entries.stamp) {
    keys_.reserve(qsizetype(names_.size()));
    for (auto [spans, into] :
         {std::pair{&entries.files, &files_}, std::pair{&entries.folders, &directories_}}) {
        into->reserve(spans->size());
        for (const NameSpan& span : *spans) {
            into->push_back(Add({names_.data() + span.start, span.length}));
            // Add() sees only the characters, so it leaves start at 0 for its caller to fill in.
            into->back().start = span.start;
        }
    }
    keys_.squeeze();
    Sort(files_);
    Sort(directories_);
}

DirectoryListing::Entry DirectoryListing::Add(std::string_view name) {
    const auto keyStart = quint32(keys_.size());
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
        // All ASCII, as most names are: its key is its bytes in lower case.
        for (const char c : name) {
            keys_.append(QChar(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        }
    } else {
        keys_.append(QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())))
                         .toCaseFolded());
    }
    // With 10 units already in keys_, adding "A.HTM" gives keyStart 10 and keyLength 5. Both
    // lengths have 16 bits, so a name or key must stay below 65,536.
    return {0, keyStart, quint16(name.size()), quint16(quint32(keys_.size()) - keyStart)};
}

// Entries are copied in their sorted order, so the copy needs no Sort(). The stamp goes along, so
// that ReEnterDirectoryBytes() can still compare the copy with the directory.
std::shared_ptr<const DirectoryListing> DirectoryListing::DirectoriesOnly() const {
    auto only = std::make_shared<DirectoryListing>(FolderEntries{});
    only->stamp_ = stamp_;
    only->directories_.reserve(directories_.size());
    for (const Entry& entry : directories_) {
        const auto start = quint32(only->names_.size());
        only->names_.append(names_, entry.start, entry.length);
        // The characters are read from this listing's buffer, where entry.start applies; the copy
        // starts where they were appended in the new one.
        Entry copy = only->Add({names_.data() + entry.start, entry.length});
        copy.start = start;
        only->directories_.push_back(copy);
    }
    return only;
}

QString DirectoryListing::Decoded(const Entry& entry) const {
    return QFile::decodeName(Bytes(entry));
}

// By key; names alike but for case, or that show alike (undecodable bytes), by their texts and
// then their bytes, so the order stays stable.
void DirectoryListing::Sort(std::vector<Entry>& entries) const {
    const auto before = [this](const Entry& a, const Entry& b) {
        if (const int byKey = Key(a).compare(Key(b)); byKey != 0) {
            return byKey < 0;
        }
        const QByteArray bytesA = Bytes(a);
        const QByteArray bytesB = Bytes(b);
        // "A.htm" and "a.htm" share the key "a.htm"; by text the capital comes first.
        const int byText = QString::compare(QFile::decodeName(bytesA), QFile::decodeName(bytesB));
        return byText != 0 ? byText < 0 : bytesA < bytesB;
    };
    // Sorted with the start of each key beside it, where the sort reaches it at once, and by the
    // whole keys only where those starts are alike: the first 16 units of keys all ASCII (most
    // folders), else the first 8. A million names sort in a fraction of the time of keys looked
    // up at every comparison.
    struct Prefixed {
        std::uint64_t high;
        std::uint64_t low;
        Entry entry;
    };
    // One packing must serve the whole set, as words packed differently cannot be compared: a
    // single key beyond ASCII puts all entries on 16 bits a unit.
    const bool ascii = std::all_of(entries.begin(), entries.end(), [this](const Entry& entry) {
        const QStringView key = Key(entry);
        return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; });
    });
    const int unitBits = ascii ? 8 : 16;
    const qsizetype perWord = 64 / unitBits;
    std::vector<Prefixed> prefixed;
    prefixed.reserve(entries.size());
    for (const Entry& entry : entries) {
        const QStringView key = Key(entry);
        std::uint64_t words[2] = {0, 0};
        for (qsizetype i = 0; i < std::min(key.size(), 2 * perWord); ++i) {
            // The first unit takes the highest bits, so comparing the words as numbers orders the
            // keys as text. For an ASCII "ab", high is 0x61 << 56 | 0x62 << 48; unused bits stay
            // 0, which puts "ab" before "abc".
            words[i / perWord] |= std::uint64_t(key[i].unicode())
                                  << (unitBits * (perWord - 1 - i % perWord));
        }
        prefixed.push_back({words[0], words[1], entry});
    }
    std::sort(prefixed.begin(), prefixed.end(), [&before](const Prefixed& a, const Prefixed& b) {
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        // Reached, for example, by "chapter-summary-1.htm" and "chapter-summary-2.htm", whose
        // first 16 units are the same.
        return before(a.entry, b.entry);
    });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = prefixed[i].entry;
    }
}

DirectoryListingPtr EnterDirectory(const QString& path) {
    return EnterDirectoryBytes(QFile::encodeName(path));
}

DirectoryListingPtr EnterDirectoryBytes(const QByteArray& path) {
    const FolderWait wait;
    return std::make_shared<const DirectoryListing>(EnterFolder(path.toStdString()));
}

DirectoryListingPtr ReEnterDirectoryBytes(const QByteArray& path, DirectoryListingPtr shown) {
    if (shown == nullptr) {
        return EnterDirectoryBytes(path);
    }
    const FolderWait wait;
    FolderEntries entries;
    if (!EnterFolderIfChanged(path.toStdString(), shown->Stamp(), entries)) {
        // The same pointer goes back, which lets TFileListBox::Show() keep its rows when the masks
        // are unchanged too.
        return shown;
    }
    return std::make_shared<const DirectoryListing>(std::move(entries));
}

void CheckDirectoryBytes(const QByteArray& path) {
    const FolderWait wait;
    CheckFolder(path.toStdString());
}

QString CurrentDirectory() {
    return QFile::decodeName(CurrentDirectoryBytes());
}

QByteArray CurrentDirectoryBytes() {
    return QByteArray::fromStdString(CurrentFolderPath());
}

QByteArray StartDirectoryBytes() {
    return QByteArray::fromStdString(StartFolderPath());
}

QByteArray JoinPath(const QByteArray& dir, const QByteArray& name) {
    // The std::string arguments select fileio's overload; QByteArray ones would make this function
    // call itself.
    return QByteArray::fromStdString(JoinPath(dir.toStdString(), name.toStdString()));
}

QByteArray AbsolutePath(const QByteArray& path, const QByteArray& base) {
    return QByteArray::fromStdString(AbsolutePath(path.toStdString(), base.toStdString()));
}

} // namespace pagewright
