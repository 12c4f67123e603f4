/*
 * Brackets a change to the hidden fonts with two readings of the hidden paths, and judges each
 * path that differs by fontconfig's own list. That list is loaded anew after the change, so it
 * shows the rules as they then stand. Files that went as asked are only counted, while the others
 * become notes of their own. When fontconfig cannot be asked, a note says so and the change's
 * outcome stays a success.
 */
#include "app/commands/font_visibility.h"

#include <fmt/core.h>

#include "app/commands/fontconfig_view.h"
#include "operations/hidden_fonts.h"

namespace kernwell {
namespace {

constexpr std::size_t kProofNoteCap = 8;

// A list that cannot be read counts as empty, so the comparison then sees no hidden paths on that
// side.
std::set<std::string> hidden_now() {
    auto hidden = read_hidden_fonts();
    if (!hidden) return {};
    return {hidden->paths.begin(), hidden->paths.end()};
}

}  // namespace

std::expected<std::set<std::string>, std::string> files_fontconfig_lists() {
    auto view = FontconfigView::load();
    if (!view) return std::unexpected(view.error());
    return view->files();
}

OperationOutcome with_visibility_proof(const std::function<OperationOutcome()>& change, bool others_too) {
    const auto hidden_before = hidden_now();
    std::expected<std::set<std::string>, std::string> listed_before = std::unexpected(std::string());
    // Must be read before change() runs. When it is not asked for, or fails to load, the value
    // stays an error and the check for other files below is skipped.
    if (others_too) listed_before = files_fontconfig_lists();
    auto outcome = change();
    if (!outcome) return outcome;
    const auto hidden_after = hidden_now();
    // Equal sets leave nothing to prove, which spares loading the configuration again.
    if (hidden_after == hidden_before) return outcome;
    auto& notes = outcome->notes;
    const auto listed = files_fontconfig_lists();
    if (!listed) {
        notes.push_back(fmt::format("Kernwell could not ask fontconfig whether the change took effect: {}.",
                                    listed.error()));
        return outcome;
    }
    std::size_t gone = 0, back = 0, problems = 0;
    const auto problem = [&](std::string note) {
        // The counter rises past the cap too: with 11 problems, 8 get a note and the closing note
        // still says 11.
        if (++problems <= kProofNoteCap) notes.push_back(std::move(note));
    };
    for (const auto& path : hidden_after) {
        if (hidden_before.contains(path)) continue;
        if (!listed->contains(path)) {
            ++gone;
            continue;
        }
        problem(
            fmt::format("fontconfig still lists {}: another rule of your fontconfig configuration accepts it "
                        "(an <acceptfont> rule wins over Kernwell's), so applications still see it.",
                        path));
    }
    for (const auto& path : hidden_before) {
        if (hidden_after.contains(path)) continue;
        if (listed->contains(path)) {
            ++back;
            continue;
        }
        problem(
            fmt::format("fontconfig does not list {} again: it lies outside the folders fontconfig reads, is "
                        "gone, or another rule of your configuration rejects it.",
                        path));
    }
    // Newly hidden files are left out here, since the first loop has already judged them.
    if (listed_before)
        for (const auto& path : *listed_before)
            if (!listed->contains(path) && !hidden_after.contains(path))
                problem(
                    fmt::format("fontconfig no longer lists {} either: it compares file names without regard "
                                "to letter case and blanks, so a hidden file named like it hides it too.",
                                path));
    notes.push_back(fmt::format(
        "fontconfig confirms: {} hidden fonts are gone from its font list and {} shown fonts are back{}. "
        "Open "
        "applications need a restart to see the change.",
        gone, back, problems > 0 ? fmt::format("; {} files did not go as asked", problems) : std::string()));
    return outcome;
}

}  // namespace kernwell
