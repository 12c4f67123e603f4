#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "operations/operation.h"
#include "scanner/scan.h"

namespace kernwell {

// What a caller can see of one running call and how it asks it to stop. The worker writes the progress
// through atomics; the caller reads it whenever it likes.
struct CallControl {
    explicit CallControl(std::string command_name) : command(std::move(command_name)) {}
    const std::string command;
    ScanProgress scan;
    OperationProgress operation;
};

// The calls of one client (a window, the command line) that are still running on workers: what a progress
// display reads, what a cancel reaches, and what a shutdown waits for.
class RunningCalls {
  public:
    // Registers a call; it counts as running until finish() is called for it.
    void add(std::shared_ptr<CallControl> call);
    void finish(const std::shared_ptr<CallControl>& call);

    std::vector<std::shared_ptr<CallControl>> running() const;

    // Asks every running scan to stop.
    void cancel_scans();
    // Asks every running call to stop: scans are cancelled, operations finish the file in hand.
    void stop_all();
    // Blocks until no call is running.
    void wait_until_idle();

  private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<CallControl>> calls_;
};

}  // namespace kernwell
