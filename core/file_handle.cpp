/*
 * Hands a descriptor from handle to handle, with -1 marking one that owns nothing.
 */
#include "core/file_handle.h"

#include <unistd.h>

namespace kernwell {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // A self-move would otherwise close the descriptor it goes on holding.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace kernwell
