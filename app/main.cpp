#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/window_module.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (kernwell::opens_window(args)) {
            const int status = kernwell::open_window(!args.empty());
            // Commands may still run on worker threads when the window closes; the libraries' exit-time
            // teardown (OpenSSL, ICU, static objects) would pull memory from under them, so skip it.
            std::fflush(nullptr);
            std::_Exit(status);
        }
        return kernwell::run_command_line(args);
    } catch (const std::exception& e) {
        std::cerr << "kernwell: " << e.what() << '\n';
        return 1;
    }
}
