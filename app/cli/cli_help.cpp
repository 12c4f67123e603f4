/*
 * Holds the help texts as compile-time literals and picks one by command name. command_help
 * compares the name with the known commands and returns a view of the matching text; nothing is
 * built or copied at run time. The texts are written by hand, apart from the option lists that the
 * run_ functions give to parse_options, so a new or renamed option has to be changed in both
 * places. A new command also needs a branch in command_help and a line in the general text.
 */
#include "app/cli/cli_help.h"

namespace kernwell {
namespace {

// A macro rather than a constant, because only literals can be joined to the neighbouring text by
// the compiler. It opens with a newline, which leaves a blank line after the text before it.
#define KW_EXIT_CODES                                                                                \
    "\nExit status: 0 done; 1 failed (refused, or at least one file could not be handled); 2 usage " \
    "error.\n"

// Three literals become one here: the name with the version, the raw text and the exit codes. The
// raw text starts on the line of its opening parenthesis, since a line break there would split the
// title from the version. Inside it, a closing parenthesis directly followed by a double quote
// would end the literal early.
constexpr std::string_view overview =
    "Kernwell " KERNWELL_VERSION
    R"( — Free System Font Rescue, Deduplicator, Corruption Checker & Language Sorter by Brisvane

Usage:
  kernwell                        open the window
  kernwell scan [DIR] [--json]    scan the system font folders, or DIR, and print a summary (or the report as JSON)
  kernwell extract ...            copy or move unused fonts into the export folder for Glyphdock
  kernwell duplicates archive|remove ...
                                  archive or permanently remove duplicate fonts
  kernwell corrupted archive|remove ...
                                  archive or permanently remove corrupted fonts
  kernwell sort (DIR | FILE...)   sort fonts into folders by language and/or family
  kernwell undo [--snapshot ID]   undo the last operation (or the one of snapshot ID) from its rollback snapshot
  kernwell history                list the rollback snapshots, newest first
  kernwell hide (FILE... | --script NAME | --family NAME)
                                  hide fonts from applications without moving them (undo shows them again)
  kernwell show (FILE... | --all) show hidden fonts to applications again
  kernwell hidden                 list the fonts Kernwell hides
  kernwell invoke NAME [ARGS]     run one command as the window would; ARGS is a JSON object (default {})
  kernwell --automation           open the window with WebDriver automation allowed (window tests)
  kernwell --help | --version

Run 'kernwell COMMAND --help' for the options of one command.
)" KW_EXIT_CODES;

// The JSON form is described by the name of the command that gives the same answer, so the two
// have to keep one format.
constexpr std::string_view scan = R"(Usage: kernwell scan [DIR] [--json]

Scans the system font folders, or DIR, and prints counts, duplicate groups, corrupted files and the top
languages and families. A terminal gets a progress bar on standard error.

  --json    print the ScanReport as cmd_scan_fonts answers it
)" KW_EXIT_CODES;

// The two usage lines mirror select_files: files and --all-unused exclude each other, and --in is
// accepted only with --all-unused. The default folder is spelled out here, while run_extract takes
// it from collect_defaults, so a change there needs a change here. flat is offered for extract but
// not for sort.
constexpr std::string_view extract =
    R"(Usage: kernwell extract [--to DIR] [--move] [--by ORGANISATION] [--dry-run] [--json] FILE...
       kernwell extract --all-unused [--in DIR] [--to DIR] [--move] [--by ORGANISATION] [--dry-run] [--json]

Copies (or moves) fonts into the export folder for Glyphdock. Protected fonts are never copied or moved.

  --to DIR          the export folder (default: Kernwell_Export/For_Glyphdock in the documents folder)
  --move            move the fonts instead of copying them (undo puts them back)
  --by ORGANISATION language (default), family, language_family or flat
  --all-unused      every unprotected, healthy font of a fresh scan of the system folders
  --in DIR          scan DIR instead of the system folders (with --all-unused)
  --dry-run         print, file by file, what would happen; change nothing
  --json            print the OperationResult
)" KW_EXIT_CODES;

// One text for two commands, as run_flagged serves both; what differs is which fonts --all picks.
// The word archive or remove has to be the first operand, before the files. --yes has no effect on
// archive, which needs no approval.
constexpr std::string_view flagged =
    R"(Usage: kernwell duplicates|corrupted archive|remove [--to DIR] [--yes] [--dry-run] [--json] FILE...
       kernwell duplicates|corrupted archive|remove --all [--in DIR] [--to DIR] [--yes] [--dry-run] [--json]

archive moves the fonts into a dated sub-folder of the archive folder (undo puts them back); remove deletes
them permanently. Protected fonts are never touched.

  --to DIR    the archive folder (default: Kernwell_Archive in the documents folder)
  --yes       approve the permanent removal; without it, remove asks for a typed "yes" on a terminal and
              otherwise refuses
  --all       the surplus copies of every duplicate group (the kept copy excluded), or every corrupted font,
              of a fresh scan of the system folders
  --in DIR    scan DIR instead of the system folders (with --all)
  --dry-run   print, file by file, what would happen, with a note on each corrupted font (its grade, reason
              and, with --all, intact copy) and on each name of a file that has other names; change nothing
  --json      print the OperationResult
)" KW_EXIT_CODES;

// The default destination depends on --by: family uses the family folder, while language and
// language_family both use the language folder, as run_sort chooses it. A single folder is sorted
// as a whole; with several operands run_sort passes them all on as files.
constexpr std::string_view sort =
    R"(Usage: kernwell sort (DIR | FILE...) [--to DIR] [--by ORGANISATION] [--move] [--dry-run] [--json]

Copies (or moves) the fonts of DIR, searched recursively, or the given files, into sub-folders by language
and/or family. Corrupted fonts are left out; protected fonts are copied but never moved.

  --to DIR          the destination (default: Kernwell_Sorted_By_Language, or Kernwell_Sorted_By_Family for
                    --by family, in the documents folder)
  --by ORGANISATION language (default), family or language_family
  --move            move the fonts instead of copying them
  --dry-run         print, file by file, what would happen; change nothing
  --json            print the OperationResult
)" KW_EXIT_CODES;

// Without --snapshot, run_undo sends no identifier, and that is what selects the newest snapshot.
// The identifiers come from the first column that run_history prints.
constexpr std::string_view undo = R"(Usage: kernwell undo [--snapshot ID] [--dry-run] [--json]

Replays the newest rollback snapshot backwards and deletes it: moved fonts go back, copies are deleted.
Repeated undos walk back through the history. A snapshot that cannot be replayed (unreadable, or its folder
is not there) is kept, and undo names the one before it.

  --snapshot ID   undo this snapshot (an identifier that 'kernwell history' lists) instead of the newest
  --dry-run       print, file by file, what would happen; change nothing
  --json          print the OperationResult
)" KW_EXIT_CODES;

// The keys listed for --json are those of to_json for a snapshot, which run_history puts into the
// array. The plain form prints the number of entries instead of the entries themselves.
constexpr std::string_view history = R"(Usage: kernwell history [--json]

Lists the rollback snapshots, newest first (the order in which undo takes them): identifier, label, time
and number of files.

  --json    print a JSON array of the snapshots (id, action_label, created_at, destination_dir, entries)
)" KW_EXIT_CODES;

// The three ways to name fonts (files, --script, --family) exclude each other; run_hide counts
// them and accepts exactly one. --in is tied to the two scanning ways, since named files need no
// scan. Names are compared without regard to letter case.
constexpr std::string_view hide =
    R"(Usage: kernwell hide [--dry-run] [--json] FILE...
       kernwell hide (--script NAME | --family NAME) [--in DIR] [--dry-run] [--json]

Hides fonts from every application without moving, copying or changing them, protected system fonts too:
Kernwell writes a rule for each file into its own fontconfig file, 80-kernwell-hidden.conf in
$XDG_CONFIG_HOME/fontconfig/conf.d (~/.config when unset), and into the same folder of each Flatpak
application under ~/.var/app. fontconfig is then asked whether each file is gone from its font list.
Open applications need a restart to see the change. 'kernwell undo' reverses it.

  --script NAME   every font of a fresh scan whose writing system (as the language breakdown names it) is NAME
  --family NAME   every font of a fresh scan of the family NAME
  --in DIR        scan DIR instead of the system folders (with --script or --family)
  --dry-run       say how many fonts would be hidden; change nothing
  --json          print the OperationResult
)" KW_EXIT_CODES;

// Files and --all exclude each other, and one of them is required, as run_show checks. No folder
// option exists because this command does not scan.
constexpr std::string_view show = R"(Usage: kernwell show [--dry-run] [--json] (FILE... | --all)

Shows fonts that 'kernwell hide' hid to applications again; fontconfig is then asked whether each one is
back in its font list. 'kernwell undo' reverses it.

  --all       every hidden font
  --dry-run   say how many fonts would be shown again; change nothing
  --json      print the OperationResult
)" KW_EXIT_CODES;

// The two keys shown are the ones run_hidden reads for its plain listing, so a renamed key affects
// this text and that function alike.
constexpr std::string_view hidden = R"(Usage: kernwell hidden [--json]

Lists the fonts that Kernwell hides from applications, as its fontconfig file names them.

  --json    print {"rules_file": PATH, "files": [PATH, ...]}
)" KW_EXIT_CODES;

// Describes the JSON that the other commands build themselves: run_extract, for example, sends
// paths, destinationDir, mode and organizeBy to cmd_extract_unused. A key added to a command has
// to be added here and in the function that builds the call.
constexpr std::string_view invoke = R"(Usage: kernwell invoke NAME [ARGS]

Runs one command of the window's command table with ARGS, one JSON object (default {}), and prints its
compact JSON result, or its error text on standard error.

The commands and the keys of ARGS, in the order they are read (? marks a key that may be absent or null;
other keys are ignored):
  cmd_get_defaults
  cmd_scan_fonts           customDir?
  cmd_extract_unused       paths, destinationDir, mode, organizeBy
  cmd_handle_duplicates    paths, action, archiveDir, confirmPermanent
  cmd_handle_corrupted     paths, action, archiveDir, confirmPermanent
  cmd_sort_by_language     paths, sourceFolder?, destinationDir, mode, organizeBy?
  cmd_undo_last            snapshotId?
  cmd_list_snapshots
  cmd_hide_fonts           paths, dryRun?
  cmd_show_fonts           all?, paths, dryRun?
  cmd_list_hidden
  cmd_open_folder          path
  cmd_open_in_glyphdock    exportPath
  cmd_cancel_scan

paths is an array of font file paths; mode is "copy" or "move"; organizeBy is "language", "family",
"language_family" or, for extract, "flat"; action is "archive" or "remove"; confirmPermanent is true or
false (true approves a permanent removal); paths of cmd_show_fonts is read only when all is not true;
snapshotId names the snapshot to undo (default: the newest).
cmd_cancel_scan stops the scans that the same window runs; a
process of its own has none.
)" KW_EXIT_CODES;

}  // namespace

// Names match exactly, letter case included. The views point into literals that live as long as
// the program, so a caller may keep the result. duplicates and corrupted share one text.
std::string_view command_help(std::string_view command) {
    // Tested before the names, so that a plain --help, which passes an empty name, gets the
    // general text.
    if (command.empty()) return overview;
    if (command == "scan") return scan;
    if (command == "extract") return extract;
    if (command == "duplicates" || command == "corrupted") return flagged;
    if (command == "sort") return sort;
    if (command == "undo") return undo;
    if (command == "history") return history;
    if (command == "invoke") return invoke;
    if (command == "hide") return hide;
    if (command == "show") return show;
    if (command == "hidden") return hidden;
    return {};
}

}  // namespace kernwell
