#include "fileio/FolderLookups_linux.h"

#include "fileio/InOutError.h"
#include "fileio/UniqueFd.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace pagewright {

namespace {

using Clock = std::chrono::steady_clock;

// Lookups made at once: a network file system answers many at a time.
constexpr std::size_t kLookupsAtOnce = 64;
// Threads in the pool at most, those left to calls that never answered among them.
constexpr unsigned kMostThreads = 2 * kLookupsAtOnce;
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

enum class Kind { LeftOut, File, Folder };

struct Found {
    Kind kind = Kind::LeftOut;
    bool link = false;
};

// What one entry is; a link counts as what it points to.
Found LookUp(int dir, const PendingEntry& entry) {
    struct stat st {};
    bool link = entry.link;
    if (!link) {
        if (::fstatat(dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return {}; // removed while being read
        }
        link = S_ISLNK(st.st_mode);
    }
    if (link && ::fstatat(dir, entry.name.c_str(), &st, 0) != 0) {
        return {Kind::LeftOut, true}; // dangling
    }
    if (S_ISREG(st.st_mode)) {
        return {Kind::File, link};
    }
    if (S_ISDIR(st.st_mode)) {
        return {Kind::Folder, link};
    }
    return {Kind::LeftOut, link};
}

// Links first, then the names without an extension (a folder's name mostly has none), then the
// rest.
std::vector<std::size_t> LookUpOrder(const std::vector<PendingEntry>& pending) {
    std::vector<std::size_t> order;
    order.reserve(pending.size());
    for (const int pass : {0, 1, 2}) {
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const bool dotted = pending[i].name.find('.') != std::string::npos;
            if ((pass == 0 && pending[i].link) || (pass == 1 && !pending[i].link && !dotted) ||
                (pass == 2 && !pending[i].link && dotted)) {
                order.push_back(i);
            }
        }
    }
    return order;
}

// The lookups of one folder, shared with the threads that make them: a thread left to a call
// that does not answer keeps them, and the folder's descriptor, until the call ends.
struct Batch {
    struct Item {
        const PendingEntry* entry = nullptr;
        bool started = false;
        bool done = false;
        Clock::time_point startedAt;
        Clock::time_point queuedAt;
        Found found;
    };

    UniqueFd dir;
    dev_t device = 0;
    ino_t fileNumber = 0;
    std::vector<PendingEntry> pending;
    std::vector<Item> items; // one for each of `pending`
    std::mutex mutex;
    std::condition_variable changed;
};

// Threads that make lookups, for the helper's life.
class Pool {
public:
    // False when no thread can be made for it.
    bool Add(std::shared_ptr<Batch> batch, std::size_t item) {
        const std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(batch), item);
        if (idle_ < queue_.size() && threads_ < kMostThreads && !cannotGrow_) {
            try {
                std::thread(&Pool::Work, this).detach();
                ++threads_;
            } catch (const std::system_error&) {
                cannotGrow_ = true;
            }
        }
        if (threads_ == 0) {
            queue_.pop_back();
            return false;
        }
        wake_.notify_one();
        return true;
    }

    // No thread is free, nor can one be made: what waits in the queue may wait for long.
    bool Full() {
        const std::lock_guard lock(mutex_);
        return idle_ == 0 && (threads_ >= kMostThreads || cannotGrow_);
    }

    // An entry whose lookup has not answered yet, since an earlier reading.
    bool Waiting(const Batch& batch, const std::string& name) {
        const std::lock_guard lock(mutex_);
        return waiting_.contains({batch.device, batch.fileNumber, name});
    }

private:
    using Key = std::tuple<dev_t, ino_t, std::string>;

    void Work() {
        for (;;) {
            std::pair<std::shared_ptr<Batch>, std::size_t> job;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                wake_.wait(lock, [&] { return !queue_.empty(); });
                --idle_;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            Batch& batch = *job.first;
            Batch::Item& item = batch.items[job.second];
            {
                const std::lock_guard lock(batch.mutex);
                item.started = true;
                item.startedAt = Clock::now();
            }
            const Key key{batch.device, batch.fileNumber, item.entry->name};
            Remember(key, true);
            const Found found = LookUp(batch.dir.Get(), *item.entry);
            Remember(key, false);
            {
                const std::lock_guard lock(batch.mutex);
                item.found = found;
                item.done = true;
            }
            batch.changed.notify_all();
        }
    }

    void Remember(const Key& key, bool waiting) {
        const std::lock_guard lock(mutex_);
        if (waiting) {
            waiting_.insert(key);
        } else {
            waiting_.erase(key);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::shared_ptr<Batch>, std::size_t>> queue_;
    std::size_t idle_ = 0;
    unsigned threads_ = 0;
    bool cannotGrow_ = false; // a thread could not be made: no more are tried for
    std::set<Key> waiting_;
};

Pool& ThePool() {
    // Never destroyed: its threads may still wait in the kernel when the helper ends.
    static Pool* pool = new Pool; // NOLINT(cppcoreguidelines-owning-memory)
    return *pool;
}

// Adds what was found; an unknown entry not found (the lookup did not answer) is a file.
void Add(FolderEntries& entries, const PendingEntry& entry, const Found& found, bool answered,
         bool& throughLinks) {
    throughLinks = throughLinks || entry.link || found.link || !answered;
    if (!answered) {
        AddName(entries, entries.files, entry.name);
        entries.unanswered.push_back(entries.files.back());
    } else if (found.kind == Kind::File) {
        AddName(entries, entries.files, entry.name);
    } else if (found.kind == Kind::Folder) {
        AddName(entries, entries.folders, entry.name);
    }
}

// One after another, in the calling thread.
void LookUpInTurn(int dir, const std::vector<PendingEntry>& pending, int subfolders,
                  FolderEntries& entries, bool& throughLinks, AnswerSink& sink) {
    for (const std::size_t i : LookUpOrder(pending)) {
        const PendingEntry& entry = pending[i];
        if (!entry.link && subfolders == 0) {
            AddName(entries, entries.files, entry.name); // every subfolder is found
            continue;
        }
        const Found found = LookUp(dir, entry);
        sink.Answered();
        Add(entries, entry, found, true, throughLinks);
        if (found.kind == Kind::Folder && !found.link && subfolders > 0) {
            --subfolders;
        }
    }
}

} // namespace

void AddName(FolderEntries& entries, std::vector<NameSpan>& to, std::string_view name) {
    if (entries.names.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw InOutError(ErrorCode::GeneralFailure); // more than 4 GiB of names
    }
    to.push_back({std::uint32_t(entries.names.size()), std::uint32_t(name.size())});
    entries.names.append(name);
}

void LookUpEntries(int dir, const struct stat& folder, std::vector<PendingEntry> pending,
                   int subfolders, bool parallel, FolderEntries& entries, bool& throughLinks,
                   AnswerSink& sink) {
    if (!parallel) {
        LookUpInTurn(dir, pending, subfolders, entries, throughLinks, sink);
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->dir = UniqueFd(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!batch->dir.IsOpen()) {
        throw std::system_error(errno, std::generic_category());
    }
    batch->device = folder.st_dev;
    batch->fileNumber = folder.st_ino;
    batch->pending = std::move(pending);
    batch->items.resize(batch->pending.size());
    for (std::size_t i = 0; i < batch->items.size(); ++i) {
        batch->items[i].entry = &batch->pending[i];
    }
    const std::vector<std::size_t> order = LookUpOrder(batch->pending);
    Pool& pool = ThePool();
    // Where the count is kept, no more entries of unknown type are looked up at once than there
    // are subfolders left to find: they are looked up most likely first, and once all are found
    // the rest need no look.
    int left = subfolders < 0 ? INT_MAX : subfolders;
    int unknownsAsked = 0;          // asked for, not yet answered here
    std::size_t next = 0;           // in `order`, of the next entry to ask for
    std::vector<std::size_t> asked; // asked for, not yet answered here
    std::size_t handled = 0;
    Clock::time_point lastAnswer = Clock::now();
    const auto give = [&](std::size_t i, const Found& found, bool answered, bool wasAsked) {
        ++handled;
        const PendingEntry& entry = batch->pending[i];
        Add(entries, entry, found, answered, throughLinks);
        if (!entry.link && wasAsked) {
            --unknownsAsked;
        }
        if (!entry.link && answered && found.kind == Kind::Folder && !found.link) {
            --left;
        }
    };
    while (handled < order.size()) {
        // Links come first: all are asked for; then as many unknowns as may be subfolders.
        while (next < order.size()) {
            const std::size_t i = order[next];
            const bool link = batch->pending[i].link;
            if (!link && unknownsAsked >= std::min<int>(left, int(kLookupsAtOnce))) {
                break;
            }
            ++next;
            if (pool.Waiting(*batch, batch->pending[i].name)) {
                give(i, {}, false, false); // still waits since it was last asked
                continue;
            }
            batch->items[i].queuedAt = Clock::now();
            if (!pool.Add(batch, i)) {
                // No thread can be made: this one in turn, as in the program.
                give(i, LookUp(batch->dir.Get(), batch->pending[i]), true, false);
                continue;
            }
            unknownsAsked += link ? 0 : 1;
            asked.push_back(i);
        }
        if (left <= 0) {
            // Every subfolder is found: the entries of unknown type left are files.
            for (; next < order.size(); ++next) {
                give(order[next], {Kind::File, false}, true, false);
            }
        }
        if (asked.empty()) {
            continue;
        }
        std::vector<std::pair<std::size_t, std::optional<Found>>> ready;
        {
            std::unique_lock lock(batch->mutex);
            batch->changed.wait_for(lock, kWaitSlice, [&] {
                return std::any_of(asked.begin(), asked.end(),
                                   [&](std::size_t i) { return batch->items[i].done; });
            });
            const auto now = Clock::now();
            const bool full = pool.Full();
            for (const std::size_t i : asked) {
                const Batch::Item& item = batch->items[i];
                if (item.done) {
                    ready.emplace_back(i, item.found);
                    lastAnswer = now;
                }
            }
            // An entry's limit counts from the folder's last answer as well: where the file
            // system takes lookups one at a time, a slow one that keeps answering is waited for.
            for (const std::size_t i : asked) {
                const Batch::Item& item = batch->items[i];
                if (!item.done &&
                    ((item.started &&
                      now - std::max(item.startedAt, lastAnswer) >= kEntryAnswerLimit) ||
                     (!item.started && full &&
                      now - std::max(item.queuedAt, lastAnswer) >= kEntryAnswerLimit))) {
                    ready.emplace_back(i, std::nullopt);
                }
            }
        }
        for (const auto& [i, found] : ready) {
            give(i, found.value_or(Found{}), found.has_value(), true);
            std::erase(asked, i);
        }
        if (!ready.empty()) {
            sink.Answered();
        }
    }
}

} // namespace pagewright
