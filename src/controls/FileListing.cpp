#include "controls/FileListing.h"

#include "fileio/InOutError.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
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

struct Listed {
    QString name;
    QByteArray bytes;
};

// Sorted by their shown names; names that show alike (undecodable bytes) by their bytes, so the
// order stays stable.
void SortInto(std::vector<Listed>& listed, QStringList& names, QList<QByteArray>& bytes) {
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.name != b.name) {
            return NameLess(a.name, b.name);
        }
        return a.bytes < b.bytes;
    });
    names.clear();
    bytes.clear();
    for (Listed& entry : listed) {
        names.append(std::move(entry.name));
        bytes.append(std::move(entry.bytes));
    }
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

} // namespace

DirectoryEntries EnterDirectory(const QString& path) {
    return EnterDirectoryBytes(QFile::encodeName(path));
}

DirectoryEntries EnterDirectoryBytes(const QByteArray& path) {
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
    std::vector<Listed> files;
    std::vector<Listed> directories;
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
        struct stat st {};
        if (::fstatat(dirFd.get(), entry->d_name, &st, 0) != 0) {
            continue; // a dangling link, or an entry removed while being read
        }
        if (S_ISDIR(st.st_mode)) {
            directories.push_back({QFile::decodeName(entry->d_name), QByteArray(entry->d_name)});
        } else if (S_ISREG(st.st_mode)) {
            files.push_back({QFile::decodeName(entry->d_name), QByteArray(entry->d_name)});
        }
    }
    DirectoryEntries entries;
    SortInto(files, entries.files, entries.fileBytes);
    SortInto(directories, entries.directories, entries.directoryBytes);
    return entries;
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

bool NameLess(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

bool MatchesMask(const QString& name, const QString& mask) {
    const QString text = name.toCaseFolded();
    const QString pattern = mask.toCaseFolded();
    if (WildcardMatch(text, pattern)) {
        return true;
    }
    if (pattern.endsWith(u".*") && !text.contains(u'.') &&
        WildcardMatch(text, QStringView(pattern).chopped(2))) {
        return true;
    }
    const qsizetype maskDot = pattern.lastIndexOf(u'.');
    const qsizetype nameDot = text.lastIndexOf(u'.');
    const bool threeCharExtension = maskDot >= 0 && pattern.size() - maskDot - 1 == 3 &&
                                    !QStringView(pattern).sliced(maskDot).contains(u'*');
    if (threeCharExtension && nameDot >= 0 && text.size() - nameDot - 1 > 3) {
        return WildcardMatch(QStringView(text).first(nameDot + 4), pattern);
    }
    return false;
}

bool MatchesMasks(const QString& name, const QString& masks) {
    bool any = false;
    for (const auto& mask : QStringView(masks).split(u';', Qt::SkipEmptyParts)) {
        any = true;
        if (MatchesMask(name, mask.toString())) {
            return true;
        }
    }
    return !any;
}

} // namespace pagewright
