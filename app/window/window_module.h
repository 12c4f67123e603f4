#pragma once

namespace kernwell {

// Loads the window module (beside the executable, or in the lib folder of its prefix) and runs the window;
// the process exit status.
int open_window(bool automation);

}  // namespace kernwell
