#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "operations/plan.h"

// What the operation commands print: a readable summary on a terminal or in a pipe, or JSON with --json.
namespace kernwell {

// The operation's answer: the OperationResult (as JSON or as a summary), or its error text on standard error.
// 0 when every file was handled, 1 when the call failed or some file could not be handled.
int print_result(const CommandAnswer& answer, bool json);

// The dry run's steps, file by file, each with its note (notes[k] for step k, when given); 1 when the
// operation would be refused.
int print_plan(const PlanOutcome& plan, bool json, const std::vector<std::string>& notes = {});

// Asks for a typed "yes" when standard input is a terminal; false otherwise.
bool confirm_removal(std::size_t files);

}  // namespace kernwell
