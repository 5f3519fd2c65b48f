#include "controls/FileListing.h"

#include "controls/Application.h"
#include "fileio/CurrentFolder.h"
#include "fileio/Paths.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pagewright {

namespace {

// An ASCII character case-folded.
char16_t LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char16_t(c - 'A' + 'a') : char16_t(static_cast<unsigned char>(c));
}

} // namespace

// A case-folded text, read unit by unit: the bytes of a name all ASCII read in lower case (which
// is its folded text, without keeping a copy), or folded UTF-16.
template <typename Unit> class FoldedUnits {
public:
    FoldedUnits(const Unit* units, qsizetype size) : units_(units), size_(size) {}

    qsizetype size() const { return size_; }
    char16_t operator[](qsizetype i) const {
        if constexpr (sizeof(Unit) == 1) {
            return LowerAscii(units_[i]);
        } else {
            return units_[i];
        }
    }
    FoldedUnits First(qsizetype n) const { return {units_, n}; }
    qsizetype LastIndexOf(char16_t c) const {
        for (qsizetype i = size_ - 1; i >= 0; --i) {
            if ((*this)[i] == c) {
                return i;
            }
        }
        return -1;
    }

private:
    const Unit* units_;
    qsizetype size_;
};

// A name case-folded, either way.
class DirectoryListing::Folded {
public:
    Folded(const char* ascii, qsizetype size) : ascii_(ascii), size_(size) {}
    explicit Folded(QStringView text) : text_(text.utf16()), size_(text.size()) {}

    qsizetype size() const { return size_; }
    bool IsAscii() const { return ascii_ != nullptr; }
    const char* Ascii() const { return ascii_; }
    // Calls `use` with the text as FoldedUnits of its kind.
    template <typename Use> auto Visit(Use use) const {
        return ascii_ != nullptr ? use(FoldedUnits<char>(ascii_, size_))
                                 : use(FoldedUnits<char16_t>(text_, size_));
    }

private:
    const char* ascii_ = nullptr;
    const char16_t* text_ = nullptr;
    qsizetype size_ = 0;
};

namespace {

using Folded = DirectoryListing::Folded;

// Wildcard match of already case-folded texts.
template <typename Text> bool WildcardMatch(const Text& text, QStringView mask) {
    // The common mask, "*.htm": the end of the text alone decides.
    if (mask.size() > 1 && mask[0] == u'*' && !mask.sliced(1).contains(u'*') &&
        !mask.sliced(1).contains(u'?')) {
        const qsizetype tail = mask.size() - 1;
        if (text.size() < tail) {
            return false;
        }
        for (qsizetype i = 0; i < tail; ++i) {
            if (mask[1 + i].unicode() != text[text.size() - tail + i]) {
                return false;
            }
        }
        return true;
    }
    qsizetype t = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m].unicode() == text[t])) {
            ++t;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starText = t;
        } else if (starMask >= 0) {
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') {
        ++m;
    }
    return m == mask.size();
}

// MatchesMask of already case-folded texts.
template <typename Text> bool MatchesFoldedMask(const Text& text, QStringView pattern) {
    if (WildcardMatch(text, pattern)) {
        return true;
    }
    const qsizetype nameDot = text.LastIndexOf(u'.');
    if (pattern.endsWith(u".*") && nameDot < 0 && WildcardMatch(text, pattern.chopped(2))) {
        return true;
    }
    const qsizetype maskDot = pattern.lastIndexOf(u'.');
    const bool threeCharExtension = maskDot >= 0 && pattern.size() - maskDot - 1 == 3 &&
                                    !pattern.sliced(maskDot).contains(u'*');
    if (threeCharExtension && nameDot >= 0 && text.size() - nameDot - 1 > 3) {
        return WildcardMatch(text.First(nameDot + 4), pattern);
    }
    return false;
}

// CompareFolded of two names all ASCII, the common case, quick: the bytes where they are alike
// are passed over eight at a time, and only where they differ read in lower case.
int CompareAsciiFolded(const char* a, qsizetype sizeA, const char* b, qsizetype sizeB) {
    const qsizetype common = std::min(sizeA, sizeB);
    qsizetype i = 0;
    for (; i + 8 <= common; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) {
            break;
        }
    }
    for (; i < common; ++i) {
        if (const char16_t x = LowerAscii(a[i]), y = LowerAscii(b[i]); x != y) {
            return x < y ? -1 : 1;
        }
    }
    return sizeA == sizeB ? 0 : sizeA < sizeB ? -1 : 1;
}

// The order of case-folded texts: by their UTF-16 units, as QStringView::compare has it.
int CompareFolded(const Folded& a, const Folded& b) {
    if (a.IsAscii() && b.IsAscii()) {
        return CompareAsciiFolded(a.Ascii(), a.size(), b.Ascii(), b.size());
    }
    return a.Visit([&b](const auto& x) {
        return b.Visit([&x](const auto& y) {
            const qsizetype common = std::min(x.size(), y.size());
            for (qsizetype i = 0; i < common; ++i) {
                if (x[i] != y[i]) {
                    return x[i] < y[i] ? -1 : 1;
                }
            }
            return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
        });
    });
}

bool IsAscii(const char* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](char c) { return (c & 0x80) == 0; });
}

} // namespace

DirectoryListing::DirectoryListing(FolderEntries entries)
    : names_(std::move(entries.names)), stamp_(entries.stamp) {
    files_ = EntriesOf(std::exchange(entries.files, {}));
    directories_ = EntriesOf(std::exchange(entries.folders, {}));
    folded_.squeeze();
    Sort(files_);
    Sort(directories_);
}

std::shared_ptr<const DirectoryListing> DirectoryListing::DirectoriesOnly() const {
    auto only = std::make_shared<DirectoryListing>(FolderEntries{});
    only->stamp_ = stamp_;
    only->directories_.reserve(directories_.size());
    for (Entry entry : directories_) {
        const quint32 start = quint32(only->names_.size());
        only->names_.append(names_, entry.start, entry.length);
        entry.start = start;
        if (entry.foldedLength != 0) {
            const quint32 foldedStart = quint32(only->folded_.size());
            only->folded_.append(
                QStringView(folded_).sliced(entry.foldedStart, entry.foldedLength));
            entry.foldedStart = foldedStart;
        }
        only->directories_.push_back(entry);
    }
    return only;
}

std::vector<DirectoryListing::Entry>
DirectoryListing::EntriesOf(const std::vector<NameSpan>& spans) {
    std::vector<Entry> entries;
    entries.reserve(spans.size());
    for (const NameSpan& span : spans) {
        Entry entry{span.start, quint16(span.length), 0, 0};
        const char* bytes = names_.data() + span.start;
        if (!IsAscii(bytes, span.length)) {
            const QString folded =
                QFile::decodeName(QByteArray::fromRawData(bytes, qsizetype(span.length)))
                    .toCaseFolded();
            entry.foldedStart = quint32(folded_.size());
            entry.foldedLength = quint16(folded.size());
            folded_.append(folded);
        }
        entries.push_back(entry);
    }
    return entries;
}

DirectoryListing::Folded DirectoryListing::FoldedName(const Entry& entry) const {
    if (entry.foldedLength == 0) {
        return {names_.data() + entry.start, entry.length};
    }
    return Folded(QStringView(folded_).sliced(entry.foldedStart, entry.foldedLength));
}

QString DirectoryListing::Decoded(const Entry& entry) const {
    return QFile::decodeName(Bytes(entry));
}

bool DirectoryListing::FileMatches(qsizetype i, const MaskList& masks) const {
    return masks.Matches(FoldedName(files_[size_t(i)]));
}

// The case-folded names first; names alike but for case, or that show alike (undecodable
// bytes), by their texts and then their bytes, so the order stays stable.
void DirectoryListing::Sort(std::vector<Entry>& entries) const {
    const auto before = [this](const Entry& a, const Entry& b) {
        const Folded foldedA = FoldedName(a);
        const Folded foldedB = FoldedName(b);
        if (const int byKey = CompareFolded(foldedA, foldedB); byKey != 0) {
            return byKey < 0;
        }
        if (foldedA.IsAscii() && foldedB.IsAscii()) {
            // Texts alike but for case, all ASCII: their bytes are their texts.
            return std::memcmp(foldedA.Ascii(), foldedB.Ascii(), size_t(foldedA.size())) < 0;
        }
        const QByteArray bytesA = Bytes(a);
        const QByteArray bytesB = Bytes(b);
        const int byText = QString::compare(QFile::decodeName(bytesA), QFile::decodeName(bytesB));
        return byText != 0 ? byText < 0 : bytesA < bytesB;
    };
    if (!std::all_of(entries.begin(), entries.end(),
                     [](const Entry& entry) { return entry.foldedLength == 0; })) {
        std::sort(entries.begin(), entries.end(), before);
        return;
    }
    // All ASCII, as most folders are: sorted by the first 16 bytes in lower case, kept beside
    // each entry where the sort reaches them at once, and only where those are alike by the
    // whole names. A million names sort in a fraction of the time.
    struct Keyed {
        std::uint64_t high;
        std::uint64_t low;
        Entry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (const Entry& entry : entries) {
        unsigned char key[16] = {};
        const char* name = names_.data() + entry.start;
        for (std::size_t i = 0; i < std::min<std::size_t>(entry.length, sizeof key); ++i) {
            key[i] = static_cast<unsigned char>(LowerAscii(name[i]));
        }
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            high = (high << 8) | key[i];
            low = (low << 8) | key[8 + i];
        }
        keyed.push_back({high, low, entry});
    }
    std::sort(keyed.begin(), keyed.end(), [&before](const Keyed& a, const Keyed& b) {
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        return before(a.entry, b.entry);
    });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = keyed[i].entry;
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
    return QByteArray::fromStdString(JoinPath(dir.toStdString(), name.toStdString()));
}

QByteArray AbsolutePath(const QByteArray& path, const QByteArray& base) {
    return QByteArray::fromStdString(AbsolutePath(path.toStdString(), base.toStdString()));
}

bool MatchesMask(const QString& name, const QString& mask) {
    const QString foldedName = name.toCaseFolded();
    return MatchesFoldedMask(
        FoldedUnits<char16_t>(QStringView(foldedName).utf16(), foldedName.size()),
        mask.toCaseFolded());
}

bool MatchesMasks(const QString& name, const QString& masks) {
    return MaskList(masks).MatchesFolded(name.toCaseFolded());
}

MaskList::MaskList(const QString& masks) {
    for (const auto& mask : QStringView(masks).split(u';', Qt::SkipEmptyParts)) {
        folded_.append(mask.toString().toCaseFolded());
    }
}

bool MaskList::MatchesFolded(QStringView foldedName) const {
    return Matches(DirectoryListing::Folded(foldedName));
}

bool MaskList::Matches(const Folded& foldedName) const {
    return folded_.isEmpty() || foldedName.Visit([this](const auto& text) {
        return std::any_of(folded_.begin(), folded_.end(),
                           [&text](const QString& mask) { return MatchesFoldedMask(text, mask); });
    });
}

} // namespace pagewright
