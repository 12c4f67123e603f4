/*
 * Loads kernwell-window.so from the executable's folder and passes control to its entry function,
 * whose result is returned; a failed load or a missing entry point prints a message and returns 1.
 */
#include "app/window_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace kernwell {

int open_window(bool automation) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto module = (error ? std::filesystem::path(".") : executable.parent_path()) / "kernwell-window.so";
    // The joined path contains a slash, so dlopen tries just this file and does not search the
    // system's library folders.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::cerr << "error while running Kernwell: cannot load the window module: " << ::dlerror() << '\n';
        return 1;
    }
    using Entry = int (*)(int);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "kernwell_run_window"));
    if (entry == nullptr) {
        std::cerr << "error while running Kernwell: the window module has no entry point\n";
        return 1;
    }
    return entry(automation ? 1 : 0);
}

}  // namespace kernwell
