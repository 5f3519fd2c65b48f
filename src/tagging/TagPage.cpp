#include "tagging/TagPage.h"

#include "fileio/LineReader.h"
#include "fileio/LineWriter.h"
#include "fileio/Names.h"
#include "tagging/PageEncoding.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pagewright {

namespace {

// The credit closes the generator comment; 0xAE is the registered sign in Windows-1252.
const std::string kGeneratorComment =
    "<!-- Meta tags created by Pagewright\xAE, a page tagging tool -->";

TagPageError BackupNameTaken(const std::string& backup) {
    return TagPageError("A backup of this page already exists as \"" + backup +
                        "\"; the page was not changed");
}

std::string ReasonFor(int err, const std::string& path) {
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

// The backup name could not be made. The call's own reason is not what the user is told: the
// backup name is taken, or what looking for the backup shows (a read-only medium or a directory
// that may not be written gives 2, a backup name into a missing directory 3).
[[noreturn]] void ReportBackupNotMade(int err, const std::string& backup) {
    struct stat st {};
    if (err == EEXIST || ::stat(backup.c_str(), &st) == 0) {
        throw BackupNameTaken(backup);
    }
    ThrowLastError(backup);
}

// The file for the new page, under a hidden name beside the page. A directory that may not be
// written, or a read-only medium, refuses it as it would refuse moving the page aside, and is
// reported as that was.
File CreateNewPageBeside(const std::string& directory, const std::string& backup) {
    try {
        return File::CreateTemporaryIn(directory);
    } catch (const InOutError& error) {
        if (error.code() != 5 && error.code() != ErrorCodeFromErrno(EROFS)) {
            throw;
        }
    }
    ReportBackupNotMade(EACCES, backup);
}

File OpenPage(const std::string& page, const std::string& backup) {
    try {
        return File::OpenRegularForReading(page);
    } catch (const InOutError& error) {
        if (error.code() != 2 && error.code() != 3) {
            throw;
        }
    }
    ReportMissingPage(backup);
}

// Whether the process may take the name of the file `name` away from `dir`: in a sticky
// directory only the owner of the file or of the directory may (or a privileged process).
bool MayTakeNameAway(const std::string& dir, const struct stat& name) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) == 0) {
        return true; // the call itself will tell
    }
    const uid_t self = ::geteuid();
    return self == 0 || self == name.st_uid || self == st.st_uid;
}

// The new page is as open as the old one and no more: the old permission bits with the owner's
// read and write added, so that it is an ordinary file, and without the set-ID and sticky bits;
// the old owner and group as far as the process may give them.
void GiveAttributesOf(File& newPage, const struct stat& old) {
    const struct stat now = newPage.Status();
    // Apart, so that a user who may not give the file away still gives it a group of the user's.
    if (now.st_uid != old.st_uid) {
        newPage.ChangeOwner(old.st_uid, static_cast<gid_t>(-1));
    }
    if (now.st_gid != old.st_gid) {
        newPage.ChangeOwner(static_cast<uid_t>(-1), old.st_gid);
    }
    const mode_t mode = (old.st_mode & 0777) | S_IRUSR | S_IWUSR;
    if ((now.st_mode & 07777) != mode) {
        newPage.ChangeMode(mode);
    }
}

// What TagPage has changed on disk, so that a failure can take it back. Until the new page takes
// the page's name, the page is untouched; the backup is a second name of it, or, on a file system
// without hard links, the page's own name moved aside just before the new page takes it.
class Changes {
public:
    Changes(const std::string& page, const std::string& backup) : page_(page), backup_(backup) {}

    void BackupLinked() { backupLinked_ = true; }
    void TemporaryCreated(const std::string& path) { temporary_ = path; }
    void PageMovedAside() { pageMovedAside_ = true; }
    void NewPageInPlace() {
        temporary_.clear();
        newPageInPlace_ = true;
    }

    // Takes back every change. Returns, as a clause to add to the error text, what could not be
    // taken back, or nothing.
    std::string Undo() {
        std::string left;
        if (!temporary_.empty()) {
            if (const int err = RemoveName(temporary_); err != 0 && err != ENOENT) {
                left += "; the unfinished new page \"" + temporary_ + "\" could not be removed (" +
                        ReasonFor(err, temporary_) + ")";
            }
        }
        // The old page back under its name, over the new page if that took it already: the
        // backup name goes with it.
        int err = 0;
        if (newPageInPlace_) {
            err = RenameReplacing(backup_, page_);
        } else if (pageMovedAside_) {
            err = RenameNoReplace(backup_, page_);
        } else if (backupLinked_) {
            if (const int unlinkErr = RemoveName(backup_); unlinkErr != 0) {
                left += "; the page is as it was, but the backup \"" + backup_ +
                        "\" made of it could not be removed (" + ReasonFor(unlinkErr, backup_) +
                        ")";
            }
        }
        if (err != 0) {
            left += "; the page could not be put back from \"" + backup_ + "\" (" +
                    ReasonFor(err, page_) + "), its old content is unchanged under that name";
        }
        *this = Changes(page_, backup_);
        return left;
    }

private:
    std::string page_, backup_, temporary_;
    bool backupLinked_ = false, pageMovedAside_ = false, newPageInPlace_ = false;
};

} // namespace

std::array<std::string, 9> BuildTagBlock(const TagData& data) {
    return {
        "<HTML>",
        "",
        kGeneratorComment,
        "<META NAME=\"keywords\" CONTENT=\"" + data.Keywords + "\">",
        "<META NAME=\"description\" CONTENT=\"" + data.Description + "\">",
        "<HEAD>",
        "<TITLE>" + data.Title + "</TITLE>",
        "</HEAD>",
        "",
    };
}

void TagPage(const TagData& data) {
    // An empty path would make the backup name "-bak" in the current directory, a file that is
    // not this page's.
    if (data.PagePath.empty()) {
        throw InOutError(2);
    }
    const std::array<std::string, 9> block = BuildTagBlock(data);
    const std::string& page = data.PagePath;
    const std::string backup = BackupNameFor(page);
    const std::string directory = DirectoryOf(page);

    File oldFile = OpenPage(page, backup);
    const struct stat old = oldFile.Status();
    const PageEncoding encoding = EncodingOfPage(oldFile);
    LineReader oldPage(std::move(oldFile));

    // The new page must be able to take the page's name, and a failure to take the backup name
    // away again: in a sticky directory that allows neither, the page is refused as a rename of
    // it would be.
    if (struct stat name{}; ::lstat(page.c_str(), &name) != 0 ||
                            !MayTakeNameAway(directory, name) ||
                            !MayTakeNameAway(DirectoryOf(backup), name)) {
        ReportBackupNotMade(EPERM, backup);
    }

    Changes changes(page, backup);
    try {
        // Written beside the page under a hidden name, the new page takes the page's name only
        // once it is whole and on the medium: until then the name holds the old page. It is made
        // before the backup, so that a directory that may not be written changes nothing.
        LineWriter newPage(CreateNewPageBeside(directory, backup));
        const std::string temporary = newPage.file().Path();
        changes.TemporaryCreated(temporary);

        // The backup is a second name of the page's file: from here on the old page is under the
        // backup name as well as its own, whatever becomes of the process.
        const int linkError = LinkNoReplace(page, backup);
        const bool linked = linkError == 0;
        if (linked) {
            changes.BackupLinked();
        } else if (!HardLinkRefused(linkError)) {
            ReportBackupNotMade(linkError, backup);
        } else if (struct stat st{}; ::lstat(backup.c_str(), &st) == 0) {
            throw BackupNameTaken(backup); // the page is moved aside only at the end
        }

        if (!oldPage.SkipToLineContaining({"<body", "<BODY"})) {
            oldPage.Close();
            const std::string left = changes.Undo();
            throw TagPageError("No body tag (<body or <BODY) was found in the page" +
                               (left.empty() ? "; the page was not changed" : left));
        }

        for (const std::string& line : EncodeTagBlock(block, encoding)) {
            newPage.WriteLine(line);
        }
        oldPage.CopyRestTo(newPage);
        oldPage.Close();
        newPage.Flush();
        GiveAttributesOf(newPage.file(), old);
        newPage.file().Sync();
        newPage.Close();

        if (linked) {
            File::SyncDirectory(DirectoryOf(backup));
        } else {
            if (const int err = RenameNoReplace(page, backup); err != 0) {
                ReportBackupNotMade(err, backup);
            }
            changes.PageMovedAside();
        }
        if (const int err = RenameReplacing(temporary, page); err != 0) {
            throw InOutError(ErrorCodeFromErrno(err, page));
        }
        changes.NewPageInPlace();
        File::SyncDirectory(directory);
        if (!linked && DirectoryOf(backup) != directory) {
            File::SyncDirectory(DirectoryOf(backup));
        }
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
