#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/window/window_module.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The window returns only once every command it started has answered, so the exit-time teardown
        // runs with no worker left.
        if (kernwell::opens_window(args)) return kernwell::open_window(!args.empty());
        return kernwell::run_command_line(args);
    } catch (const std::exception& e) {
        std::cerr << "kernwell: " << e.what() << '\n';
        return 1;
    }
}
