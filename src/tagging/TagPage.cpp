#include "tagging/TagPage.h"

#include "fileio/Attributes.h"
#include "fileio/Folder.h"
#include "fileio/LineReader.h"
#include "fileio/LineWriter.h"
#include "tagging/PageEncoding.h"
#include "tagging/TagPageSteps.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pagewright {

namespace {

// The credit closes the generator comment; 0xAE is the registered sign in Windows-1252.
const std::string kGeneratorComment =
    "<!-- Meta tags created by Pagewright\xAE, a page tagging tool -->";

std::function<void(TagPageStep)>& StepHook() {
    static std::function<void(TagPageStep)> hook;
    return hook;
}

void Reached(TagPageStep step) {
    if (const auto& hook = StepHook()) {
        hook(step);
    }
}

TagPageError BackupNameTaken(const std::string& backup) {
    return TagPageError("A backup of this page already exists as \"" + backup +
                        "\"; the page was not changed");
}

TagPageError PageInUse() {
    return TagPageError("This page is being processed by another Pagewright, or another program "
                        "has locked it; the page was not changed");
}

TagPageError PageChanged() {
    return TagPageError("Another program changed the page while Pagewright was processing it; the "
                        "page is as that program left it");
}

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Another program may change the page while it is processed, as an editor saving it does. Put
// a file of its own under the page's name, it would lose that file to the new page, and the
// backup would not be the page read; written in place, the new page would hold a part of each.
// So `name` must still be `entry`, the page's own, and the page read as it was when locked.
void CheckPageUnchanged(const Folder& folder, const std::string& name, const struct stat& entry,
                        const File& page, const struct stat& locked) {
    struct stat now {};
    if (const int err = folder.Look(name, now, false); err != 0) {
        throw InOutError(ErrorCodeFromErrno(err, folder.PathOf(name)));
    }
    const struct stat read = page.Status();
    if (!SameFile(now, entry) || read.st_size != locked.st_size ||
        read.st_mtim.tv_sec != locked.st_mtim.tv_sec ||
        read.st_mtim.tv_nsec != locked.st_mtim.tv_nsec) {
        throw PageChanged();
    }
}

std::string ReasonFor(int err, const std::string& path) {
    if (err == ESTALE) {
        return "another file has taken that name";
    }
    return InOutErrorText(ErrorCodeFromErrno(err, path));
}

// The page is not there. A file under its backup name is then an older backup, which the user
// may take for the page, so the report says so; else it is what looking for the backup shows,
// the code the page's absence always gave (2, or 3 when the backup's directory is missing).
[[noreturn]] void ReportMissingPage(const std::string& backup) {
    struct stat st {};
    if (::stat(backup.c_str(), &st) == 0) {
        throw TagPageError("The page was not found, and an older backup of it exists as \"" +
                           backup + "\"; nothing was changed");
    }
    ThrowLastError(backup);
}

// Where the backup goes: its folder, opened once, and its name there.
struct BackupPlace {
    const Folder& folder;
    std::string name;
    std::string path;
};

// The backup name could not be made. The call's own reason is not what the user is told: the
// backup name is taken, or what looking for the backup shows (a read-only medium or a directory
// that may not be written gives 2, a backup's directory that may not be searched 5).
[[noreturn]] void ReportBackupNotMade(int err, const BackupPlace& backup) {
    struct stat st {};
    const int lookErr = err == EEXIST ? 0 : backup.folder.Look(backup.name, st, false);
    if (lookErr == 0) {
        throw BackupNameTaken(backup.path);
    }
    throw InOutError(lookErr == ENOENT ? 2 : ErrorCodeFromErrno(lookErr, backup.path));
}

// A new file in `folder`. A directory that may not be written, or a read-only medium, refuses it
// as it would refuse moving the page aside, and is reported as that was.
File CreateNewFileIn(const Folder& folder, std::string& hiddenName, const BackupPlace& backup) {
    try {
        return folder.CreateNewFile(hiddenName);
    } catch (const InOutError& error) {
        if (error.code() != 5 && error.code() != ErrorCodeFromErrno(EROFS)) {
            throw;
        }
    }
    ReportBackupNotMade(EACCES, backup);
}

Folder OpenPageFolder(const std::string& page, const std::string& backup) {
    try {
        return Folder::Open(DirectoryOf(page));
    } catch (const InOutError& error) {
        if (error.code() != 2 && error.code() != 3) {
            throw;
        }
    }
    ReportMissingPage(backup);
}

File OpenPage(const Folder& folder, const std::string& name, const std::string& backup) {
    try {
        return folder.OpenRegularForReading(name);
    } catch (const InOutError& error) {
        if (error.code() != 2 && error.code() != 3) {
            throw;
        }
    }
    ReportMissingPage(backup);
}

// Two runs on one page: the first holds the page's lock to its end, and a second is refused at
// once. One that opened the page just before another run replaced it finds the lock free but
// the name no longer the file it opened. Returns what the page was when locked.
struct stat LockPage(File& page, const Folder& folder, const std::string& name) {
    if (!page.TryLock()) {
        throw PageInUse();
    }
    const struct stat opened = page.Status();
    struct stat now {};
    if (folder.Look(name, now, true) != 0 || !SameFile(now, opened)) {
        throw PageInUse();
    }
    return opened;
}

// Whether the process may take the name of the file `name` away from `folder`: in a sticky
// directory only the owner of the file or of the directory may (or a privileged process).
bool MayTakeNameAway(const Folder& folder, const struct stat& name) {
    const struct stat st = folder.Status();
    if ((st.st_mode & S_ISVTX) == 0) {
        return true; // the call itself will tell
    }
    const uid_t self = ::geteuid();
    return self == 0 || self == name.st_uid || self == st.st_uid;
}

// What TagPage has changed on disk, so that a failure can take it back, and no more: each name
// is removed or put back only while it is still the file this run made. Until the new page
// takes the page's name, the page is untouched, and the backup is a second name of it or a copy.
class Changes {
public:
    Changes(const Folder& pageFolder, std::string pageName, const BackupPlace& backup)
        : pageFolder_(pageFolder), pageName_(std::move(pageName)), backup_(backup) {}

    // A new file that has a hidden name until it gets its own, which `hiddenName` then says.
    void NewFileMade(const Folder& folder, const File& file, std::string& hiddenName) {
        newFiles_.push_back({&folder, file.Status(), &hiddenName});
    }
    void BackupMade(const struct stat& made) { backupMade_ = made; }
    void NewPageInPlace() { newPageInPlace_ = true; }

    // Takes back every change. Returns, as a clause to add to the error text, what could not be
    // taken back, or nothing.
    std::string Undo() {
        std::string left;
        for (const NewFile& made : newFiles_) {
            // One without a name vanishes when it is closed.
            if (made.hiddenName->empty()) {
                continue;
            }
            const std::string path = made.folder->PathOf(*made.hiddenName);
            if (const int err = made.folder->RemoveIfStill(*made.hiddenName, made.file);
                err != 0 && err != ENOENT) {
                left += "; the unfinished file \"" + path + "\" could not be removed (" +
                        ReasonFor(err, path) + ")";
            }
        }
        newFiles_.clear();
        if (!backupMade_) {
            return left;
        }
        // The old page back under its name, over the new page if that took it already: the
        // backup name goes with it.
        if (newPageInPlace_) {
            if (const int err = backup_.folder.RenameReplacingIfStill(backup_.name, *backupMade_,
                                                                      pageFolder_, pageName_);
                err != 0) {
                left += "; the page could not be put back from \"" + backup_.path + "\" (" +
                        ReasonFor(err, backup_.path) +
                        "), its old content is unchanged under that name";
            }
        } else if (const int err = backup_.folder.RemoveIfStill(backup_.name, *backupMade_);
                   err != 0) {
            left += "; the page is as it was, but the backup \"" + backup_.path +
                    "\" made of it could not be removed (" + ReasonFor(err, backup_.path) + ")";
        }
        backupMade_.reset();
        newPageInPlace_ = false;
        return left;
    }

private:
    struct NewFile {
        const Folder* folder;
        struct stat file;
        std::string* hiddenName;
    };

    const Folder& pageFolder_;
    std::string pageName_;
    const BackupPlace& backup_;
    std::vector<NewFile> newFiles_;
    std::optional<struct stat> backupMade_;
    bool newPageInPlace_ = false;
};

// Puts the old page under the backup name: a second name of its file, or where the file system
// or the kernel refuses that, a copy of it (its bytes, attributes and times) made whole and
// synced beside the name before it takes it. Either way the page's own name never goes missing.
void MakeBackup(LineReader& oldPage, const Folder& pageFolder, const std::string& pageName,
                const struct stat& pageEntry, const BackupPlace& backup, Changes& changes,
                std::optional<File>& copy, std::string& copyHidden) {
    const int linkError = pageFolder.LinkNoReplace(pageName, backup.folder, backup.name);
    if (linkError == 0) {
        // The second name is of whatever file the page's name held at that moment, which is
        // looked at before the new page takes the name (CheckPageUnchanged). As found under the
        // backup name: some file systems number a file's names apart.
        struct stat made {};
        const int err = backup.folder.Look(backup.name, made, false);
        changes.BackupMade(err == 0 ? made : pageEntry);
        if (err != 0) {
            throw InOutError(ErrorCodeFromErrno(err, backup.path));
        }
        return;
    }
    if (!HardLinkRefused(linkError)) {
        ReportBackupNotMade(linkError, backup);
    }
    copy = CreateNewFileIn(backup.folder, copyHidden, backup);
    changes.NewFileMade(backup.folder, *copy, copyHidden);
    copy->CopyContentOf(oldPage.file());
    GiveAttributesOf(*copy, oldPage.file(), Likeness::Copy);
    copy->Sync();
    if (const int err = backup.folder.Name(*copy, copyHidden, backup.name); err != 0) {
        ReportBackupNotMade(err, backup);
    }
    changes.BackupMade(copy->Status());
    copy->Close();
}

// `text` with every `c` in it written as `reference`.
std::string Escaped(const std::string& text, char c, std::string_view reference) {
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        if (byte == c) {
            out += reference;
        } else {
            out += byte;
        }
    }
    return out;
}

} // namespace

std::array<std::string, 9> BuildTagBlock(const TagData& data) {
    // What would end the text early, and only that: a quote the CONTENT value, a "<" (of
    // "</title>") the title. An "&" stays as typed, so that a typed "&eacute;" still works.
    return {
        "<HTML>",
        "",
        kGeneratorComment,
        "<META NAME=\"keywords\" CONTENT=\"" + Escaped(data.Keywords, '"', "&quot;") + "\">",
        "<META NAME=\"description\" CONTENT=\"" + Escaped(data.Description, '"', "&quot;") + "\">",
        "<HEAD>",
        "<TITLE>" + Escaped(data.Title, '<', "&lt;") + "</TITLE>",
        "</HEAD>",
        "",
    };
}

std::function<void(TagPageStep)> SetTagPageStepHook(std::function<void(TagPageStep)> hook) {
    return std::exchange(StepHook(), std::move(hook));
}

void TagPage(const TagData& data) {
    // An empty path would make the backup name "-bak" in the current directory, a file that is
    // not this page's.
    if (data.PagePath.empty()) {
        throw InOutError(2);
    }
    const std::array<std::string, 9> block = BuildTagBlock(data);
    const std::string& page = data.PagePath;
    const std::string backupPath = BackupNameFor(page);
    const std::string pageName = NameOf(page);
    const FileSizeSignalIgnored fileSizeLimitIsAnError;

    // Each folder is found once, by its path, here; every later step goes through its descriptor.
    const Folder pageFolder = OpenPageFolder(page, backupPath);
    File oldFile = OpenPage(pageFolder, pageName, backupPath);
    LineReader oldPage(std::move(oldFile));
    const struct stat locked = LockPage(oldPage.file(), pageFolder, pageName);
    // Read once the page is locked, so that the page looked at is the one then tagged.
    const EncodingFound encoding = EncodingOfPage(oldPage.file());
    std::optional<Folder> otherFolder;
    if (DirectoryOf(backupPath) != DirectoryOf(page)) {
        otherFolder = Folder::Open(DirectoryOf(backupPath));
    }
    const BackupPlace backup{otherFolder ? *otherFolder : pageFolder, NameOf(backupPath),
                             backupPath};
    Reached(TagPageStep::PageLocked);

    // The new page must be able to take the page's name, and a failure to take the backup name
    // away again: in a sticky directory that allows neither, the page is refused as a rename of
    // it would be.
    struct stat pageEntry {};
    if (pageFolder.Look(pageName, pageEntry, false) != 0 ||
        !MayTakeNameAway(pageFolder, pageEntry) || !MayTakeNameAway(backup.folder, pageEntry)) {
        ReportBackupNotMade(EPERM, backup);
    }
    if (!S_ISLNK(pageEntry.st_mode) && !SameFile(pageEntry, locked)) {
        throw PageChanged();
    }
    struct stat backupEntry {};
    if (const int err = backup.folder.Look(backup.name, backupEntry, false); err != ENOENT) {
        ReportBackupNotMade(err == 0 ? EEXIST : err, backup);
    }

    // Written beside the page, unnamed where the file system allows it, the new page takes the
    // page's name only once it is whole and on the medium: until then the name holds the old
    // page. It is made first, so that a directory that may not be written changes nothing.
    std::string newPageHidden, copyHidden;
    LineWriter newPage(CreateNewFileIn(pageFolder, newPageHidden, backup));
    Changes changes(pageFolder, pageName, backup);
    std::optional<File> copy;
    try {
        changes.NewFileMade(pageFolder, newPage.file(), newPageHidden);

        if (!oldPage.SkipToLineContaining({"<body", "<BODY"})) {
            const std::string left = changes.Undo();
            throw TagPageError("No body tag (<body or <BODY) was found in the page" +
                               (left.empty() ? "; the page was not changed" : left));
        }

        const TagBlockBytes opening = EncodeTagBlock(block, encoding);
        newPage.Write(opening.start);
        for (const std::string& line : opening.lines) {
            newPage.WriteLine(line);
        }
        if (opening.firstLineSkipped > 0) {
            // The body line is the page's first, and its copy leaves out its first bytes (the
            // mark, written above). A LineReader cannot step over bytes: a new one starts past.
            oldPage.file().Seek(opening.firstLineSkipped);
            oldPage = LineReader(std::move(oldPage.file()));
        }
        oldPage.CopyRestTo(newPage);
        newPage.Flush();
        // Before it has any name of its own, the new page is as open as the old one and no more.
        GiveAttributesOf(newPage.file(), oldPage.file(), Likeness::NewVersion);
        newPage.file().Sync();
        Reached(TagPageStep::NewPageWritten);

        // From here on the old page is under the backup name as well as its own, whatever
        // becomes of the process; the new page then takes the page's name in one step.
        MakeBackup(oldPage, pageFolder, pageName, pageEntry, backup, changes, copy, copyHidden);
        backup.folder.Sync();
        Reached(TagPageStep::BackupMade);
        CheckPageUnchanged(pageFolder, pageName, pageEntry, oldPage.file(), locked);
        if (const int err = pageFolder.PutOver(newPage.file(), newPageHidden, pageName); err != 0) {
            throw InOutError(ErrorCodeFromErrno(err, page));
        }
        changes.NewPageInPlace();
        pageFolder.Sync();
        newPage.Close();
        oldPage.Close();
    } catch (const InOutError& error) {
        const std::string left = changes.Undo();
        if (left.empty()) {
            throw;
        }
        throw InOutError(error.code(), error.what() + left);
    } catch (const TagPageError& error) {
        const std::string left = changes.Undo();
        if (left.empty()) {
            throw;
        }
        throw TagPageError(error.what() + left);
    } catch (...) {
        changes.Undo();
        throw;
    }
}

} // namespace pagewright
