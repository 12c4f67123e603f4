#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// A progress bar on standard error while a call runs, drawn only when standard error is a terminal.
namespace kernwell {

struct ProgressReading {
    std::string label;  // e.g. "Scanning", "Extracting"
    std::size_t done = 0;
    std::size_t total = 0;  // 0 while unknown
};

class ProgressBar {
  public:
    using Reader = std::function<ProgressReading()>;
    explicit ProgressBar(Reader reader);
    ~ProgressBar();
    // Clears the bar's line; called at most once, also by the destructor.
    void finish();

    static bool terminal();

  private:
    void draw() const;

    Reader reader_;
    std::atomic<bool> finished_{false};
    std::thread painter_;
};

}  // namespace kernwell
