#include "app/cli/cli_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kernwell {

bool ProgressBar::terminal() { return ::isatty(STDERR_FILENO) == 1; }

ProgressBar::ProgressBar(Reader reader) : reader_(std::move(reader)) {
    if (!terminal()) {
        finished_ = true;
        return;
    }
    // The first frame is drawn here: work that ends before the painter runs still showed its bar.
    draw();
    painter_ = std::thread([this] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (finished_.load()) return;
            draw();
        }
    });
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::finish() {
    if (finished_.exchange(true)) return;
    painter_.join();
    // The summary or the error text takes the bar's line.
    std::fputs("\r\033[K", stderr);
}

void ProgressBar::draw() const {
    const ProgressReading reading = reader_();
    if (reading.total == 0) {
        std::fprintf(stderr, "\r%s…\033[K", reading.label.c_str());
        return;
    }
    const std::size_t done = std::min(reading.done, reading.total);
    constexpr std::size_t width = 32;
    std::string bar(done * width / reading.total, '#');
    bar.resize(width, '-');
    std::fprintf(stderr, "\r%s [%s] %zu/%zu\033[K", reading.label.c_str(), bar.c_str(), done, reading.total);
}

}  // namespace kernwell
