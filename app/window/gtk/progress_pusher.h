#pragma once

#include "app/window/gtk/main_window.h"

namespace kernwell {

// Ten times a second, hands each running call's progress to every view that shows the app page.
void start_progress_pusher(ShellState& shell);
void stop_progress_pusher(ShellState& shell);

// Hands one call's final progress (phase "done") to those views.
void push_final_progress(ShellState& shell, const CallControl& call);

}  // namespace kernwell
