#pragma once

#include <string>
#include <vector>

// The command-line forms of the operations; each takes the whole argument list (args[0] is the command
// word) and gives the process exit status.
namespace kernwell {

int run_extract(const std::vector<std::string>& args);
int run_flagged(const std::vector<std::string>& args);  // "duplicates" or "corrupted"
int run_sort(const std::vector<std::string>& args);
int run_undo(const std::vector<std::string>& args);
int run_history(const std::vector<std::string>& args);
int run_hide(const std::vector<std::string>& args);    // hide fonts from applications
int run_show(const std::vector<std::string>& args);    // show hidden fonts again
int run_hidden(const std::vector<std::string>& args);  // list the hidden fonts

}  // namespace kernwell
