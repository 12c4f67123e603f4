#include "scanner/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace kernwell {
namespace {

// The mapped ranges the bus-error handler may mend, one slot per mapping; read and written with lock-free
// atomics only, as a signal handler may read them at any moment.
struct Guard {
    std::atomic<std::uintptr_t> begin{0};  // 0: free; 1: being claimed
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
constexpr std::size_t guard_slots = 256;
constexpr std::size_t no_guard = guard_slots;
constexpr std::uintptr_t claimed = 1;
Guard guards[guard_slots];
struct sigaction previous_action {};
std::uintptr_t page_bytes = 4096;

void on_bus_error(int signal_number, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guard& guard : guards) {
        const std::uintptr_t begin = guard.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = guard.end.load(std::memory_order_acquire);
        if (begin <= claimed || at < begin || at >= end) continue;
        // Zero pages from the faulting one to the end of the mapping: the access is retried and reads zeros.
        const std::uintptr_t page = at & ~(page_bytes - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        guard.faulted.store(true, std::memory_order_release);
        return;
    }
    // Not a fault of a mapped font: what would have happened without this handler.
    if ((previous_action.sa_flags & SA_SIGINFO) != 0 && previous_action.sa_sigaction != nullptr) {
        previous_action.sa_sigaction(signal_number, info, context);
    } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(signal_number);
    } else {
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);  // delivered once this handler returns, with the default action
    }
}

bool install_handler() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        page_bytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed = ::sigaction(SIGBUS, &action, &previous_action) == 0;
    });
    return installed;
}

std::size_t claim_guard() {
    for (std::size_t i = 0; i < guard_slots; ++i) {
        std::uintptr_t expected = 0;
        if (guards[i].begin.compare_exchange_strong(expected, claimed, std::memory_order_acq_rel)) return i;
    }
    return no_guard;
}

void release_guard(std::size_t slot) {
    guards[slot].begin.store(0, std::memory_order_release);
    guards[slot].end.store(0, std::memory_order_release);
    guards[slot].faulted.store(false, std::memory_order_release);
}

}  // namespace

std::expected<MappedFile, int> MappedFile::map(int fd, std::size_t size) {
    if (size == 0) return std::unexpected(EINVAL);
    if (!install_handler()) return std::unexpected(errno);
    const std::size_t slot = claim_guard();
    if (slot == no_guard) return std::unexpected(EBUSY);
    const std::size_t length = (size + page_bytes - 1) / page_bytes * page_bytes;
    // Populated at once: the pages of a cached file are set up in one call instead of one fault each.
    void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) {
        const int error = errno;
        release_guard(slot);
        return std::unexpected(error);
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    guards[slot].faulted.store(false, std::memory_order_release);
    guards[slot].end.store(begin + length, std::memory_order_release);
    guards[slot].begin.store(begin, std::memory_order_release);
    return MappedFile(static_cast<const std::uint8_t*>(data), size, length, slot);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_), size_(other.size_), length_(other.length_), guard_(other.guard_) {
    other.data_ = nullptr;
    other.guard_ = no_guard;
}

MappedFile::~MappedFile() {
    if (data_ == nullptr) return;
    // The guard goes first: once unmapped, the range may be given to another mapping at once.
    if (guard_ != no_guard) release_guard(guard_);
    ::munmap(const_cast<std::uint8_t*>(data_), length_);
}

bool MappedFile::changed() const {
    return guard_ != no_guard && guards[guard_].faulted.load(std::memory_order_acquire);
}

}  // namespace kernwell
