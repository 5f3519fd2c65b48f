#include "fileio/FolderLookups_linux.h"

#include "fileio/FolderAnswers_linux.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace pagewright {

namespace {

// Lookups made at once where they are slow: a network file system answers many at a time.
constexpr unsigned kLookupsAtOnce = 64;
// A folder whose own calls, or whose first lookups, take longer than this lies on a file system
// that takes its time.
constexpr long kSlowMilliseconds = 10;

long MillisecondsSince(const timespec& start) noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
}

std::uint16_t LengthAt(const char* item) noexcept {
    std::uint16_t length = 0;
    std::memcpy(&length, item + 1, sizeof length);
    return length;
}

// The entries to look up, in memory shared by the helper and its copies: links first, then the
// names without an extension (a folder's name mostly has none), then the rest. Each process
// takes the next entry until none is left, or every subfolder is found and only entries of
// unknown type are left.
class Queue {
public:
    static_assert(std::atomic<unsigned>::is_always_lock_free &&
                      std::atomic<int>::is_always_lock_free,
                  "the counts are shared by processes");

    Queue(const char* items, std::size_t size, unsigned count, unsigned links,
          int subfolders) noexcept
        : size_(sizeof(Header) + count * sizeof(std::uint32_t) + size) {
        void* memory =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        header_ = new (memory) Header{};
        header_->count = count;
        header_->links = links;
        // Where the file system keeps no count, every entry may be a subfolder.
        header_->subfolders.store(subfolders < 0 ? INT_MAX : subfolders);
        places_ = reinterpret_cast<std::uint32_t*>(header_ + 1);
        items_ = reinterpret_cast<char*>(places_ + count);
        std::memcpy(items_, items, size);
        unsigned next = 0;
        for (const int pass : {0, 1, 2}) {
            for (std::size_t at = 0; at < size; at += 3 + std::size_t(LengthAt(items + at)) + 1) {
                const bool link = items[at] != 0;
                const bool dotted =
                    std::memchr(items + at + 3, '.', LengthAt(items + at)) != nullptr;
                if ((pass == 0 && link) || (pass == 1 && !link && !dotted) ||
                    (pass == 2 && !link && dotted)) {
                    places_[next++] = std::uint32_t(at);
                }
            }
        }
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() {
        if (header_ != nullptr) {
            ::munmap(header_, size_);
        }
    }

    bool Made() const noexcept { return header_ != nullptr; }

    // The next entry to look up, or nullptr. While the subfolders still to be found are counted,
    // no more entries of unknown type are looked up at once than there are subfolders to find:
    // they are looked up most likely first, and once all are found the rest need no look.
    const char* Take() noexcept {
        unsigned next = header_->next.load();
        for (;;) {
            if (next >= header_->count) {
                return nullptr;
            }
            if (next >= header_->links) {
                const int subfolders = header_->subfolders.load();
                if (subfolders <= 0) {
                    return nullptr;
                }
                if (header_->unknownsInFlight.load() >= subfolders) {
                    constexpr timespec kWhile{0, 1'000'000};
                    ::nanosleep(&kWhile, nullptr);
                    next = header_->next.load();
                    continue;
                }
            }
            if (header_->next.compare_exchange_weak(next, next + 1)) {
                if (next >= header_->links) {
                    ++header_->unknownsInFlight;
                }
                return items_ + places_[next];
            }
        }
    }
    // An entry taken has been looked up.
    void Done(const char* item, bool subfolder) noexcept {
        if (subfolder) {
            --header_->subfolders;
        }
        if (item[0] == 0) {
            --header_->unknownsInFlight;
        }
    }
    // How many entries are still to be taken, at most.
    unsigned Left() const noexcept {
        const unsigned next = header_->next.load();
        return next >= header_->count ? 0 : header_->count - next;
    }

    // Answers the entries nobody took as files: they are not links, and not subfolders.
    void AnswerTheRestAsFiles(AnswerWriter& answers) const noexcept {
        for (unsigned i = std::min(header_->next.load(), header_->count); i < header_->count; ++i) {
            const char* item = items_ + places_[i];
            answers.Put(FolderAnswer::File, item + 3, LengthAt(item));
        }
    }

private:
    struct Header {
        std::atomic<unsigned> next{0};
        std::atomic<int> subfolders{0};
        std::atomic<int> unknownsInFlight{0};
        unsigned count = 0;
        unsigned links = 0;
    };

    std::size_t size_;
    Header* header_ = nullptr;
    std::uint32_t* places_ = nullptr;
    char* items_ = nullptr;
};

// Looks one entry up and answers what it is: true for a subfolder (not through a link).
bool LookUpEntry(int dir, const char* item, AnswerWriter& answers) noexcept {
    const char* name = item + 3;
    const std::uint16_t length = LengthAt(item);
    struct stat st {};
    bool link = item[0] != 0;
    if (!link) {
        answers.Flush();
        const int looked = ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW);
        answers.Put(FolderAnswer::Answered);
        if (looked != 0) {
            return false; // removed while being read
        }
        link = S_ISLNK(st.st_mode);
    }
    if (link) {
        answers.Flush();
        const int looked = ::fstatat(dir, name, &st, 0);
        answers.Put(FolderAnswer::Answered);
        if (looked != 0) {
            answers.Put(FolderAnswer::LinkLeftOut);
            return false;
        }
    }
    if (S_ISREG(st.st_mode)) {
        answers.Put(link ? FolderAnswer::FileThroughLink : FolderAnswer::File, name, length);
    } else if (S_ISDIR(st.st_mode)) {
        answers.Put(link ? FolderAnswer::FolderThroughLink : FolderAnswer::Folder, name, length);
        return !link;
    } else if (link) {
        answers.Put(FolderAnswer::LinkLeftOut);
    }
    return false;
}

void LookUp(int dir, const char* item, Queue& queue, AnswerWriter& answers) noexcept {
    queue.Done(item, LookUpEntry(dir, item, answers));
}

void LookUpWhileLeft(int dir, Queue& queue, AnswerWriter& answers) noexcept {
    while (const char* item = queue.Take()) {
        LookUp(dir, item, queue, answers);
    }
}

} // namespace

EntryLookups::~EntryLookups() {
    if (data_ != nullptr) {
        ::munmap(data_, capacity_);
    }
}

bool EntryLookups::Add(const char* name, std::size_t length, bool link) noexcept {
    const std::size_t needed = used_ + 3 + length + 1;
    if (needed > capacity_ && !Grow(needed)) {
        return false;
    }
    const auto size = std::uint16_t(length);
    data_[used_] = link ? 1 : 0;
    std::memcpy(data_ + used_ + 1, &size, sizeof size);
    std::memcpy(data_ + used_ + 3, name, length + 1);
    used_ = needed;
    ++count_;
    links_ += link ? 1 : 0;
    return true;
}

bool EntryLookups::Grow(std::size_t needed) noexcept {
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 1 << 20);
    while (capacity < needed) {
        capacity *= 2;
    }
    void* grown = data_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
        return false;
    }
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return true;
}

bool EntryLookups::Answer(int dir, int subfolders, const timespec& started,
                          AnswerWriter& answers) noexcept {
    if (count_ == 0) {
        return true;
    }
    Queue queue(data_, used_, count_, links_, subfolders);
    if (!queue.Made()) {
        const FolderAnswer::Failure failure{ENOMEM, false};
        answers.Put(FolderAnswer::Failed, &failure, sizeof failure);
        return false;
    }
    // Alone while the file system answers at once: copies cost more than such lookups.
    if (MillisecondsSince(started) < kSlowMilliseconds) {
        timespec alone{};
        ::clock_gettime(CLOCK_MONOTONIC, &alone);
        while (MillisecondsSince(alone) < kSlowMilliseconds) {
            const char* item = queue.Take();
            if (item == nullptr) {
                break;
            }
            LookUp(dir, item, queue, answers);
        }
    }
    pid_t copies[kLookupsAtOnce - 1];
    unsigned made = 0;
    const unsigned wanted = std::min(queue.Left(), kLookupsAtOnce) - (queue.Left() > 0 ? 1 : 0);
    if (wanted > 0 && answers.Flush()) {
        while (made < wanted) {
            const pid_t copy = StartHelperCopy();
            if (copy == 0) {
                AnswerWriter mine(answers.Descriptor());
                LookUpWhileLeft(dir, queue, mine);
                mine.Flush();
                ::_exit(0);
            }
            if (copy < 0) {
                break; // the helper and the copies made go on without
            }
            copies[made++] = copy;
        }
    }
    LookUpWhileLeft(dir, queue, answers);
    for (unsigned i = 0; i < made; ++i) {
        ::waitpid(copies[i], nullptr, 0);
    }
    queue.AnswerTheRestAsFiles(answers);
    return true;
}

} // namespace pagewright
