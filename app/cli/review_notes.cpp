/*
 * Builds one note for each step of a plan, at the step's own index and empty where there is
 * nothing to tell. Depending on the caller's choice, one pass explains damaged fonts and the other
 * points out steps that act on names of the same file. Both use the scan report when there is one
 * and look at the files themselves for what it does not hold.
 */
#include "app/cli/review_notes.h"

#include <map>
#include <unordered_map>

#include <fmt/core.h>

#include "core/file_status.h"
#include "scanner/health_grade.h"
#include "scanner/inspect.h"

namespace kernwell {
namespace {

using Kind = PlannedStep::Kind;

bool acts_on_file(const PlannedStep& step) { return step.kind == Kind::Move || step.kind == Kind::Remove; }

void note_corrupted(const OperationPlan& plan, const std::optional<ScanReport>& report,
                    std::vector<std::string>& notes) {
    // Holds pointers into the report, which outlives this call.
    std::unordered_map<std::string, const FontRecord*> scanned;
    if (report)
        for (const auto& r : report->corrupted_fonts) scanned.emplace(r.path, &r);
    for (std::size_t k = 0; k < plan.steps.size(); ++k) {
        const PlannedStep& step = plan.steps[k];
        if (!acts_on_file(step)) continue;
        if (const auto found = scanned.find(step.source); found != scanned.end()) {
            notes[k] = corrupted_note(*found->second);
            continue;
        }
        // The scan did not list this file as corrupted, or there was no scan, so it is inspected
        // now. The grade has to be set before corrupted_note, which takes its first word from it.
        FontRecord now = inspect_font(step.source);
        now.health_grade = health_grade_of(now);
        if (now.corrupted) notes[k] = corrupted_note(now);
    }
}

void note_duplicates(const OperationPlan& plan, const std::optional<ScanReport>& report,
                     std::vector<std::string>& notes) {
    std::unordered_map<std::string, const FontRecord*> members;
    if (report)
        for (const auto& group : report->duplicate_groups)
            for (const auto& item : group.items) members.emplace(item.path, &item);
    struct Named {
        std::uint64_t links = 0;
        std::vector<std::size_t> steps;  // the steps that act on a name of the file
    };
    // Keyed by device and inode together, because inode numbers repeat from one file system to
    // another.
    std::map<std::pair<std::uint64_t, std::uint64_t>, Named> files;
    for (std::size_t k = 0; k < plan.steps.size(); ++k) {
        if (!acts_on_file(plan.steps[k])) continue;
        const auto status = file_status(plan.steps[k].source);
        // A file with a single name, or one whose status cannot be read, gets no note.
        if (!status || status->st_nlink < 2) continue;
        auto& file =
            files[{static_cast<std::uint64_t>(status->st_dev), static_cast<std::uint64_t>(status->st_ino)}];
        file.links = static_cast<std::uint64_t>(status->st_nlink);
        file.steps.push_back(k);
    }
    for (const auto& [id, file] : files) {
        for (const std::size_t k : file.steps) {
            const PlannedStep& step = plan.steps[k];
            // The scan's pointer to another name, else the first other name among the steps.
            std::optional<std::string> other;
            if (const auto found = members.find(step.source); found != members.end())
                other = found->second->same_file_as;
            for (const std::size_t o : file.steps)
                if (!other && o != k) other = plan.steps[o].source;
            std::string note = other ? "same file as " + *other : "a file with other names";
            // With 3 links and 2 steps, 1 name is left and the note ends "1 other name of this
            // file stays". When the steps cover all names, nothing is left and that part is
            // dropped.
            const std::uint64_t left = file.links - file.steps.size();
            if (left > 0)
                note += fmt::format("; frees no space: {} other name{} of this file stay{}", left,
                                    left == 1 ? "" : "s", left == 1 ? "s" : "");
            notes[k] = std::move(note);
        }
    }
}

}  // namespace

// Grades other than these two give an empty text.
std::string grade_label(const FontRecord& record) {
    if (record.health_grade == grade_damaged) return "Damaged";
    if (record.health_grade == grade_unusable) return "Unusable";
    return "";
}

std::string corrupted_note(const FontRecord& record) {
    std::string note = fmt::format("{}: {}", grade_label(record), record.corruption_reason.value_or(""));
    if (record.intact_copy) note += fmt::format("; intact copy: {}", *record.intact_copy);
    return note;
}

std::vector<std::string> review_notes(const OperationPlan& plan, bool duplicates,
                                      const std::optional<ScanReport>& report) {
    // Sized up front, since both passes write by step index.
    std::vector<std::string> notes(plan.steps.size());
    if (duplicates) {
        note_duplicates(plan, report, notes);
    } else {
        note_corrupted(plan, report, notes);
    }
    return notes;
}

}  // namespace kernwell
