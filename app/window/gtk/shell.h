#pragma once

namespace kernwell {

// Opens the window with the embedded page and runs until it is closed; the process exit status.
int run_window(bool automation);

}  // namespace kernwell
