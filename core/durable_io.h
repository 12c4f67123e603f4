#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>

// The system calls that decide what a power cut leaves behind (writes, flushes, links, renames and deletes)
// go through one table, so that tests can fail any one of them and see the order in which they came. The
// real calls are the default; a test installs its own table for a scope (DurableIoScope). That installed
// pointer is the only process-wide state, and nothing but tests ever sets it.
namespace kernwell {

enum class DurableCall { Write, Fsync, Fdatasync, Syncfs, Linkat, Renameat2, Unlinkat };

class DurableIo {
  public:
    virtual ~DurableIo() = default;
    // write, pwrite and copy_file_range all count as DurableCall::Write.
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
    virtual ssize_t copy_file_range(int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size);
    virtual int fsync(int fd);
    virtual int fdatasync(int fd);
    virtual int syncfs(int fd);
    virtual int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags);
    virtual int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags);
    virtual int unlinkat(int folder, const char* name, int flags);
};

// The table in use: the real system calls unless a test has installed its own.
DurableIo& durable_io();

// Installs a table for its own lifetime, then puts the previous one back. For tests; scopes nest.
class DurableIoScope {
  public:
    explicit DurableIoScope(DurableIo& io);
    ~DurableIoScope();
    DurableIoScope(const DurableIoScope&) = delete;
    DurableIoScope& operator=(const DurableIoScope&) = delete;

  private:
    DurableIo* previous_;
};

}  // namespace kernwell
