/*
 * Keeps the running calls in a list behind one mutex and signals waiters when finish() empties it.
 * Stop requests are only flags, which the workers have to notice themselves.
 */
#include "app/commands/running_calls.h"

#include <algorithm>

namespace kernwell {

void RunningCalls::add(std::shared_ptr<CallControl> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void RunningCalls::finish(const std::shared_ptr<CallControl>& call) {
    std::lock_guard lock(mutex_);
    std::erase(calls_, call);
    if (calls_.empty()) idle_.notify_all();
}

std::vector<std::shared_ptr<CallControl>> RunningCalls::running() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RunningCalls::cancel_scans() {
    // Works on a copy, so flags are set without the lock and a call that finishes meanwhile stays
    // alive.
    for (const auto& call : running()) call->scan.cancel.store(true);
}

void RunningCalls::stop_all() {
    for (const auto& call : running()) {
        call->scan.cancel.store(true);
        call->operation.stop.store(true);
    }
}

void RunningCalls::wait_until_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return calls_.empty(); });
}

}  // namespace kernwell
