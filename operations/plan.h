#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an operation or undo would do, file by file, decided by the same inspection, protection and
// destination rules as the real run, without creating, moving or deleting anything.
namespace kernwell {

struct PlannedStep {
    enum class Kind { Copy, Move, Remove, Restore, DeleteCopy, SkipProtected, Fail, Nothing };
    Kind kind;
    std::string source;
    std::string target;  // where the file would go (copy, move, restore), else empty
    std::string reason;  // why it would be skipped or fail
};

struct OperationPlan {
    std::string action;           // as the real result's `action` would say
    std::string destination_dir;  // as the real result's `destination_dir` would say
    std::vector<PlannedStep> steps;
};

using PlanOutcome = std::expected<OperationPlan, std::string>;

PlanOutcome plan_extract(const std::vector<std::string>& paths, const std::string& destination_dir,
                         const std::string& mode, const std::string& organize_by);

// A removal plan needs no confirmation: nothing is removed.
PlanOutcome plan_flagged(std::string_view category, const std::vector<std::string>& paths,
                         const std::string& action, const std::string& archive_dir);

PlanOutcome plan_sort(const std::vector<std::string>& paths, const std::optional<std::string>& source_folder,
                      const std::string& destination_dir, const std::string& mode,
                      const std::string& organize_by);

// The replay of the newest snapshot.
PlanOutcome plan_undo(const std::optional<std::string>& snapshot_id = {});

std::string_view step_word(PlannedStep::Kind kind);

}  // namespace kernwell
