/*
 * Dispatches the command line to one handler per command and makes sure the output really arrived.
 * run_command_line lets run do the work and then passes its status through with_output_written,
 * which flushes standard output and can turn a success into a failure. Handlers get the full
 * argument list, with the command name at index 0. They return 0 for done, 1 for failed and 2 for
 * wrong usage.
 */
#include "app/cli/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include <fmt/core.h>

#include "app/cli/cli_help.h"
#include "app/cli/cli_operations.h"
#include "app/cli/cli_scan.h"
#include "app/commands/commands.h"
#include "core/os_error.h"

namespace kernwell {
namespace {

int fail_usage(const std::string& message) {
    std::cerr << "kernwell: " << message << "\nRun 'kernwell --help' for usage.\n";
    return 2;
}

int invoke(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3)
        return fail_usage("invoke takes a command name and at most one JSON object");
    // Starts as an empty object, so a command called without JSON still receives an object.
    Json arguments = Json::object();
    if (args.size() == 3) {
        // Parsing without exceptions marks bad text as discarded; the object test then also turns
        // down valid values such as 5 or [].
        arguments = Json::parse(args[2], nullptr, false);
        if (arguments.is_discarded() || !arguments.is_object())
            return fail_usage(fmt::format("the arguments must be one JSON object, not: {}", args[2]));
    }
    const CommandAnswer answer = run_command(args[1], arguments);
    if (!answer.ok) {
        std::cerr << answer.text << '\n';
        return 1;
    }
    std::cout << answer.text << '\n';
    return 0;
}

// Standard output is buffered when it is a file: a full disk shows only when the buffer is flushed.
int with_output_written(int status) {
    // Cleared so that a number left over from an earlier, unrelated call is not reported as the
    // reason for a failed flush.
    errno = 0;
    std::cout.flush();
    // The stream is flushed before the C buffer, since its text may pass through that buffer on
    // the way out.
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    // The error marks of both streams stay set, so a write that failed earlier counts even if this
    // last flush succeeds.
    if (flushed && !std::ferror(stdout) && !std::cout.fail()) return status;
    // A write that failed earlier, mid-stream, left no error number behind.
    std::cerr << "kernwell: cannot write to standard output"
              << (error == 0 ? std::string() : ": " + os_error_text(error)) << '\n';
    // A status that already tells of a failure is kept: 2 stays 2, while 0 becomes 1.
    return status == 0 ? 1 : status;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) return fail_usage("no command given");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        // A topic is read only after the word help: "help sort" prints the text for sort, but
        // "--help sort" prints the general text.
        std::cout << command_help(args.size() > 1 && first == "help" ? args[1] : "");
        return 0;
    }
    if (first == "--version") {
        std::cout << "kernwell " << KERNWELL_VERSION << '\n';
        return 0;
    }
    if (first == "invoke") {
        // Caught before invoke runs, which would otherwise take --help as the name of a command.
        if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
            std::cout << command_help("invoke");
            return 0;
        }
        return invoke(args);
    }
    if (first == "scan") return run_scan(args);
    if (first == "extract") return run_extract(args);
    if (first == "duplicates" || first == "corrupted") return run_flagged(args);
    if (first == "sort") return run_sort(args);
    if (first == "undo") return run_undo(args);
    if (first == "history") return run_history(args);
    if (first == "hide") return run_hide(args);
    if (first == "show") return run_show(args);
    if (first == "hidden") return run_hidden(args);
    return fail_usage(fmt::format("unknown command: {}", first));
}

}  // namespace

bool opens_window(const std::vector<std::string>& args) {
    return args.empty() || (args.size() == 1 && args[0] == "--automation");
}

// Output is checked for every branch, help and usage errors included, because run returns here
// instead of exiting.
int run_command_line(const std::vector<std::string>& args) { return with_output_written(run(args)); }

}  // namespace kernwell
