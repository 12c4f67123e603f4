#pragma once

namespace kernwell {

// Loads the window module that lies beside the executable and runs the window; the process exit status.
int open_window(bool automation);

}  // namespace kernwell
