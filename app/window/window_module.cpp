/*
 * Finds the window module, loads it at run time and hands control to its entry function, whose
 * result is returned. Candidate paths are tried in order until one loads. If none does, or the
 * entry point is missing, a message goes to stderr and the result is 1.
 */
#include "app/window/window_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "core/file_status.h"

#ifndef KERNWELL_MODULE_FROM_BIN
// A build may define another folder, relative to bin/ or absolute: joining a path with an absolute
// one yields the absolute one.
#define KERNWELL_MODULE_FROM_BIN "../lib/kernwell"
#endif

namespace kernwell {
namespace {

constexpr const char* kModuleName = "kernwell-window.so";

// Beside the executable (the build tree), then the installed lib folder relative to bin/, so any prefix
// works.
std::vector<std::filesystem::path> module_candidates() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto bin = error ? std::filesystem::path(".") : executable.parent_path();
    std::vector<std::filesystem::path> candidates{bin / kModuleName,
                                                  bin / KERNWELL_MODULE_FROM_BIN / kModuleName};
    // The default folder is added last, and only if the build chose another; otherwise it would be
    // listed twice.
    if (std::filesystem::path(KERNWELL_MODULE_FROM_BIN) != "../lib/kernwell")
        candidates.push_back(bin / "../lib/kernwell" / kModuleName);
    return candidates;
}

}  // namespace

int open_window(bool automation) {
    void* handle = nullptr;
    std::string failure;
    for (const auto& candidate : module_candidates()) {
        // A file that does not exist is skipped without touching `failure`, so the final message
        // keeps the loader's reason for one that was there.
        if (!path_exists(candidate)) continue;
        // RTLD_NOW resolves the module's functions here, so a missing symbol shows up as a load
        // failure and not later, in the middle of a run.
        handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) break;
        failure = ::dlerror();
    }
    if (handle == nullptr) {
        if (failure.empty()) failure = "no kernwell-window.so beside the program or in its lib folder";
        std::cerr << "error while running Kernwell: cannot load the window module: " << failure << '\n';
        return 1;
    }
    using Entry = int (*)(int);
    // The cast checks nothing: the module must export this exact, unmangled name as a function
    // that takes and returns an int.
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "kernwell_run_window"));
    if (entry == nullptr) {
        std::cerr << "error while running Kernwell: the window module has no entry point\n";
        return 1;
    }
    return entry(automation ? 1 : 0);
}

}  // namespace kernwell
