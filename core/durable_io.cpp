/*
 * Forwards each call that matters for durability to the system call of the same name, through a
 * replaceable table. Callers fetch the current table with durable_io(); DurableIoScope swaps the
 * pointer and later puts the old one back.
 */
#include "core/durable_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kernwell {
namespace {

DurableIo real_io;
std::atomic<DurableIo*> installed{&real_io};

}  // namespace

ssize_t DurableIo::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

ssize_t DurableIo::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}

// As in the system call, a null offset means that the descriptor's own position is used and moved.
ssize_t DurableIo::copy_file_range(int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size) {
    return ::copy_file_range(from, from_offset, to, to_offset, size, 0);
}

int DurableIo::fsync(int fd) { return ::fsync(fd); }
int DurableIo::fdatasync(int fd) { return ::fdatasync(fd); }
int DurableIo::syncfs(int fd) { return ::syncfs(fd); }

int DurableIo::linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    return ::linkat(from_folder, from, to_folder, to, flags);
}

int DurableIo::renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    return ::renameat2(from_folder, from, to_folder, to, flags);
}

int DurableIo::unlinkat(int folder, const char* name, int flags) { return ::unlinkat(folder, name, flags); }

// The acquire pairs with the exchange below, so a thread that sees a new table also sees it fully
// built.
DurableIo& durable_io() { return *installed.load(std::memory_order_acquire); }

DurableIoScope::DurableIoScope(DurableIo& io) : previous_(installed.exchange(&io)) {}

// Scopes must end in the reverse order of their start, or a table already left behind would be
// installed again.
DurableIoScope::~DurableIoScope() { installed.store(previous_); }

}  // namespace kernwell
