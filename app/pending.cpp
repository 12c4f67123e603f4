#include "app/defaults.h"
#include "app/reveal.h"

// Placeholders until default locations and the folder hand-off land.
namespace kernwell {

AppDefaults collect_defaults() {
    AppDefaults d;
    d.os_name = "linux";
    return d;
}

std::optional<std::string> reveal_folder(const std::string&) {
    return std::string("Opening folders is not available in this build yet.");
}

std::string open_in_glyphdock(const std::string&) { return "Opening Glyphdock is not available in this build yet."; }

}  // namespace kernwell
