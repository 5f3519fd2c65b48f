#include "controls/FileListing.h"

#include "fileio/InOutError.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pagewright {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool Hidden(const char* name) {
    return name[0] == '.';
}

enum class Kind { File, Directory, Other };

// The kind the directory gives an entry; a link, or an entry of unknown type on a file system
// that gives none, is looked up (a dangling link, or an entry removed while being read, is
// Other).
Kind KindOf(int dirFd, const dirent* entry) {
    switch (entry->d_type) {
    case DT_REG:
        return Kind::File;
    case DT_DIR:
        return Kind::Directory;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return Kind::Other;
    }
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, 0) != 0) {
        return Kind::Other;
    }
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
}

// Wildcard match of already case-folded texts.
bool WildcardMatch(QStringView text, QStringView mask) {
    qsizetype t = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == text[t])) {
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
bool MatchesFoldedMask(QStringView text, QStringView pattern) {
    if (WildcardMatch(text, pattern)) {
        return true;
    }
    if (pattern.endsWith(u".*") && !text.contains(u'.') &&
        WildcardMatch(text, pattern.chopped(2))) {
        return true;
    }
    const qsizetype maskDot = pattern.lastIndexOf(u'.');
    const qsizetype nameDot = text.lastIndexOf(u'.');
    const bool threeCharExtension = maskDot >= 0 && pattern.size() - maskDot - 1 == 3 &&
                                    !pattern.sliced(maskDot).contains(u'*');
    if (threeCharExtension && nameDot >= 0 && text.size() - nameDot - 1 > 3) {
        return WildcardMatch(text.first(nameDot + 4), pattern);
    }
    return false;
}

} // namespace

QString DirectoryListing::Decoded(const Entry& entry) const {
    return QFile::decodeName(Bytes(entry));
}

// The case-folded names first, made once per name when the directory was read;
// names alike but for case, or that show alike (undecodable bytes), by their texts and then their
// bytes, so the order stays stable.
void DirectoryListing::Sort(std::vector<Entry>& entries) const {
    std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
        if (const int byKey = Folded(a).compare(Folded(b)); byKey != 0) {
            return byKey < 0;
        }
        const QByteArray bytesA = Bytes(a);
        const QByteArray bytesB = Bytes(b);
        const int byText = QString::compare(QFile::decodeName(bytesA), QFile::decodeName(bytesB));
        return byText != 0 ? byText < 0 : bytesA < bytesB;
    });
}

DirectoryListingPtr EnterDirectory(const QString& path) {
    return EnterDirectoryBytes(QFile::encodeName(path));
}

DirectoryListingPtr EnterDirectoryBytes(const QByteArray& path) {
    const std::string encoded = path.toStdString();

    // Opened first, so that a directory that cannot be read changes nothing.
    FileDescriptor dirFd(::open(encoded.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) {
        ThrowLastError(encoded);
    }
    FileDescriptor previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (::fchdir(dirFd.get()) != 0) {
        ThrowLastError(encoded);
    }
    const auto goBack = [&previous] {
        const int err = errno;
        if (previous.get() >= 0) {
            [[maybe_unused]] const int ignored = ::fchdir(previous.get());
        }
        errno = err;
    };

    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(::dup(dirFd.get())));
    if (!dir) {
        goBack();
        ThrowLastError(encoded);
    }
    auto listing = std::make_shared<DirectoryListing>();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                goBack();
                ThrowLastError(encoded);
            }
            break;
        }
        if (Hidden(entry->d_name)) {
            continue;
        }
        const Kind kind = KindOf(dirFd.get(), entry);
        if (kind == Kind::Other) {
            continue;
        }
        const auto length = quint32(std::strlen(entry->d_name));
        const QString folded = QFile::decodeName(QByteArray(entry->d_name, length)).toCaseFolded();
        const DirectoryListing::Entry listed{
            {quint32(listing->names_.size()), length},
            {quint32(listing->folded_.size()), quint32(folded.size())}};
        listing->names_.append(entry->d_name, length);
        listing->folded_.append(folded);
        (kind == Kind::File ? listing->files_ : listing->directories_).push_back(listed);
    }
    listing->names_.squeeze();
    listing->folded_.squeeze();
    listing->Sort(listing->files_);
    listing->Sort(listing->directories_);
    return listing;
}

void CheckDirectoryBytes(const QByteArray& path) {
    const std::string encoded = path.toStdString();
    FileDescriptor dirFd(::open(encoded.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) {
        ThrowLastError(encoded);
    }
    // Entering needs search permission as well as reading.
    if (::faccessat(dirFd.get(), ".", X_OK, AT_EACCESS) != 0) {
        ThrowLastError(encoded);
    }
}

QString CurrentDirectory() {
    return QFile::decodeName(CurrentDirectoryBytes());
}

QByteArray CurrentDirectoryBytes() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            ThrowLastError({});
        }
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.c_str());
}

namespace {

// The path the process's current directory had when it has been removed since; empty when it has
// not, or the path is not known. The kernel still knows where it was, and marks it so.
QByteArray RemovedCurrentDirectoryBytes() {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/cwd", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (std::size_t(length) < buffer.size()) {
            buffer.resize(std::size_t(length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const QByteArray link(buffer.data(), qsizetype(buffer.size()));
    static const QByteArray removed(" (deleted)");
    if (!link.startsWith('/') || !link.endsWith(removed)) {
        return {};
    }
    return link.chopped(removed.size());
}

} // namespace

QByteArray StartDirectoryBytes() {
    try {
        return CurrentDirectoryBytes();
    } catch (const InOutError&) {
        QByteArray removed = RemovedCurrentDirectoryBytes();
        if (removed.isEmpty()) {
            throw;
        }
        return removed;
    }
}

QByteArray JoinPath(const QByteArray& dir, const QByteArray& name) {
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// An absolute path without "." and ".." parts and doubled "/"; a relative one is taken from `base`.
QByteArray AbsolutePath(const QByteArray& path, const QByteArray& base) {
    const QByteArray full = path.startsWith('/')
                                ? path
                                : JoinPath(base.isEmpty() ? CurrentDirectoryBytes() : base, path);
    QList<QByteArray> parts;
    for (const QByteArray& part : full.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
            continue;
        }
        parts.append(part);
    }
    QByteArray clean;
    for (const QByteArray& part : parts) {
        clean += '/' + part;
    }
    return clean.isEmpty() ? QByteArray("/") : clean;
}

bool MatchesMask(const QString& name, const QString& mask) {
    return MatchesFoldedMask(name.toCaseFolded(), mask.toCaseFolded());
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
    return folded_.isEmpty() ||
           std::any_of(folded_.begin(), folded_.end(), [foldedName](const QString& mask) {
               return MatchesFoldedMask(foldedName, mask);
           });
}

} // namespace pagewright
