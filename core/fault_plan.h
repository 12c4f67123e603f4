#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/durable_io.h"

// A table of durability calls for tests: it passes each call to the system, keeps the order of the calls with
// what they acted on, and fails the n-th call of a kind with a chosen error instead of making it. Calls are
// expected from one thread at a time, as operations and undo make them.
namespace kernwell {

struct DurableCallRecord {
    DurableCall kind = DurableCall::Write;
    std::string path;  // the file or the folder entry acted on, as far as the kernel names it
    dev_t device = 0;  // the file acted on: the one written or flushed, or the one a name leads to
    ino_t inode = 0;
    ino_t folder_inode = 0;  // for linkat, renameat2 and unlinkat: the folder whose entry changes
    int error = 0;           // 0 when the call succeeded
    std::string data;        // what a write wrote, when it is short (a journal line)
};

const char* durable_call_name(DurableCall kind);

class FaultPlan : public DurableIo {
  public:
    // The n-th call (from 1) of kind fails with error, and so do the count - 1 calls of that kind after it.
    void fail(DurableCall kind, std::size_t nth, int error, std::size_t count = 1);
    // The n-th write writes only its first bytes (a short write), and the write after it fails with error.
    void cut_write(std::size_t nth, std::size_t bytes, int error);
    // Every write (not pwrite or copy_file_range) whose data holds text fails with error: one kind of line.
    void fail_writes_of(std::string text, int error) { failing_texts_.emplace_back(std::move(text), error); }
    const std::vector<DurableCallRecord>& trace() const { return trace_; }
    std::size_t count(DurableCall kind) const;
    // Called after each call that succeeded, with its record and the descriptor a flush flushed (or -1).
    std::function<void(const DurableCallRecord&, int fd)> after_success;

    ssize_t write(int fd, const void* data, std::size_t size) override;
    ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override;
    ssize_t copy_file_range(int from, off_t* from_offset, int to, off_t* to_offset,
                            std::size_t size) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int syncfs(int fd) override;
    int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) override;
    int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) override;
    int unlinkat(int folder, const char* name, int flags) override;

  private:
    struct Fault {
        std::size_t first;
        std::size_t last;
        int error;
    };
    // The error the next call of kind is to fail with, or 0; counts the call.
    int injected(DurableCall kind);
    long finish(DurableCallRecord record, long result, int fd = -1);
    int flush(DurableCall kind, int fd, int (*real)(int));
    int name(DurableCall kind, int to_folder, const char* to, const std::function<int()>& real);

    std::multimap<DurableCall, Fault> faults_;
    std::map<std::size_t, std::pair<std::size_t, int>> cut_writes_;
    std::vector<std::pair<std::string, int>> failing_texts_;
    std::map<DurableCall, std::size_t> counts_;
    std::vector<DurableCallRecord> trace_;
};

}  // namespace kernwell
