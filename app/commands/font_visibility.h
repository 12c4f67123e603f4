#pragma once

#include <expected>
#include <functional>
#include <set>
#include <string>

#include "operations/operation.h"

// What applications really get, asked of fontconfig itself: the user's configuration loaded into a fresh
// FcConfig, the way an application starting now loads it (HOME and the XDG variables as they are now).
namespace kernwell {

// Every font file that FcFontList offers.
std::expected<std::set<std::string>, std::string> files_fontconfig_lists();

// Runs a change of the hidden fonts (a hide, a show, an undo) and, when Kernwell's file changed, asks
// fontconfig whether each newly hidden file is gone from its list and each shown one is back, adding the
// answer, any file it still lists or does not list again, and the need to restart open applications to the
// notes. With others_too, fontconfig's list before the change shows any other file the rules hid as well.
OperationOutcome with_visibility_proof(const std::function<OperationOutcome()>& change, bool others_too);

}  // namespace kernwell
