#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "core/records.h"

namespace kernwell {

// An operation's result, or the text that refuses it before any file was touched.
using OperationOutcome = std::expected<OperationResult, std::string>;

// How far a running operation or undo has come, and a request to stop it: on stop it finishes the file in
// hand, seals its record and answers with what it did. Optional; written through atomics only.
struct OperationProgress {
    std::atomic<std::size_t> total{0};  // files the operation will handle, set before the first one
    std::atomic<std::size_t> done{0};   // files handled, whatever their outcome
    std::atomic<bool> stop{false};      // set by the caller
    // Called on the operation's thread once a batch of copies is on disk, just before their sources are
    // deleted: a test changes a source at exactly that moment.
    std::function<void()> before_sources_deleted;
    // Called on undo's thread once a batch of restored copies is on disk, just before they take their
    // original names: a test puts a file in the way at exactly that moment.
    std::function<void()> before_restores_named;
};

// The operations' side of an optional OperationProgress.
class ProgressSteps {
  public:
    ProgressSteps(OperationProgress* progress, std::size_t total) : progress_(progress), total_(total) {
        if (progress_) progress_->total = total;
    }
    bool stop_requested() const { return progress_ && progress_->stop.load(); }
    void step() {
        ++done_;
        if (progress_) progress_->done = done_;
    }
    std::size_t done() const { return done_; }
    // The note of an operation stopped before its last file.
    std::string stopped_note() const;

  private:
    OperationProgress* progress_;
    std::size_t total_;
    std::size_t done_ = 0;
};

}  // namespace kernwell
