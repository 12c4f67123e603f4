/*
 * Defines the four operations as refusals: none reads its arguments or touches a file, and each
 * answers with the error text made by pending().
 */
#include <fmt/core.h>

#include "operations/extract.h"
#include "operations/flagged.h"
#include "operations/sort.h"
#include "operations/undo.h"

// Placeholders until the file operations land.
namespace kernwell {
namespace {
// The text takes the unexpected side of the outcome, as for a refused request: "Sorting" gives
// "Sorting is not available in this build yet."
OperationOutcome pending(const char* what) {
    return std::unexpected(fmt::format("{} is not available in this build yet.", what));
}
}  // namespace

OperationOutcome extract_unused_fonts(const std::vector<std::string>&, const std::string&, const std::string&,
                                      const std::string&) {
    return pending("Extraction");
}
OperationOutcome handle_flagged_fonts(std::string_view, const std::vector<std::string>&, const std::string&,
                                      const std::string&, bool) {
    return pending("Archiving");
}
OperationOutcome sort_fonts(const std::vector<std::string>&, const std::optional<std::string>&, const std::string&,
                            const std::string&, const std::string&) {
    return pending("Sorting");
}
OperationOutcome undo_last_operation() { return pending("Undo"); }

}  // namespace kernwell
