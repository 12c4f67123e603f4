/*
 * Checks the command line from outside, by starting the built executable and comparing its exit
 * code, standard output and standard error. A table of cases fixes the exact text of argument
 * errors, a fixture with its own folder covers the scan, and the remaining tests compare the
 * invoke help with what the commands really read and try bad input and unwritable output. Exit
 * code 1 stands for a request that failed and 2 for a command line that could not be understood.
 * Several tests point HOME into a temporary folder, so the results do not depend on the user's own
 * files.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_process.h"

// The command layer and the command line, through the real executable.
namespace kernwell {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::run_process;

testing::ProcessResult invoke(const std::string& name, const std::string& args,
                              const std::vector<std::string>& env = {}) {
    return run_process({KERNWELL_BINARY, "invoke", name, args}, env);
}

// The error is given without its final newline, which the test adds.
struct DecodeCase {
    const char* command;
    const char* args;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase. Without it a failing case would be shown as the raw bytes of three pointers.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.command << ' ' << c.args; }

class DecodingFailures : public ::testing::TestWithParam<DecodeCase> {};

// Standard error is compared as a whole, not searched for a part, so an extra line or one changed
// word fails the case. Standard output has to stay empty, so that a caller reading it never takes
// an error for an answer.
TEST_P(DecodingFailures, AnswerTheExactText) {
    const auto& c = GetParam();
    const auto result = invoke(c.command, c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(c.error) + "\n");
}

// Decoding stops at the first key that fails, in the order the command reads them. The case with
// only destinationDir and organizeBy also lacks mode, yet the answer names paths; the case with
// "/a.ttf" for paths also lacks destinationDir, yet the answer is about the type of paths. An
// array is checked element by element, so the 3 after a good path is the value reported. Command
// names are case-sensitive, and null is a type error for a required string such as destinationDir.
INSTANTIATE_TEST_SUITE_P(
    CommandLayer, DecodingFailures,
    ::testing::Values(
        DecodeCase{"CMD_SCAN_FONTS", "{}", "Command CMD_SCAN_FONTS not found"},
        DecodeCase{"cmd_nope", "{}", "Command cmd_nope not found"},
        DecodeCase{"cmd_scan_fonts", R"({"customDir":5})",
                   "invalid args `customDir` for command `cmd_scan_fonts`: invalid type: integer `5`, "
                   "expected a string"},
        DecodeCase{"cmd_handle_duplicates", R"({"paths":[],"action":"archive","archiveDir":"/tmp/x"})",
                   "invalid args `confirmPermanent` for command `cmd_handle_duplicates`: command "
                   "cmd_handle_duplicates "
                   "missing required key confirmPermanent"},
        DecodeCase{"cmd_handle_corrupted",
                   R"({"paths":[],"action":"archive","archiveDir":"/x","confirmPermanent":"yes"})",
                   "invalid args `confirmPermanent` for command `cmd_handle_corrupted`: invalid type: string "
                   "\"yes\", "
                   "expected a boolean"},
        DecodeCase{"cmd_extract_unused", R"({"destinationDir":"/x","organizeBy":"flat"})",
                   "invalid args `paths` for command `cmd_extract_unused`: command cmd_extract_unused "
                   "missing required "
                   "key paths"},
        DecodeCase{"cmd_extract_unused", R"({"paths":"/a.ttf","mode":"copy"})",
                   "invalid args `paths` for command `cmd_extract_unused`: invalid type: string \"/a.ttf\", "
                   "expected a "
                   "sequence"},
        DecodeCase{"cmd_extract_unused",
                   R"({"paths":["/a.ttf",3],"destinationDir":"/x","mode":"copy","organizeBy":"x"})",
                   "invalid args `paths` for command `cmd_extract_unused`: invalid type: integer `3`, "
                   "expected a string"},
        DecodeCase{"cmd_extract_unused",
                   R"({"paths":[],"destinationDir":null,"mode":"copy","organizeBy":"x"})",
                   "invalid args `destinationDir` for command `cmd_extract_unused`: invalid type: null, "
                   "expected a string"},
        DecodeCase{"cmd_sort_by_language",
                   R"({"paths":[],"sourceFolder":[],"destinationDir":"/x","mode":"copy"})",
                   "invalid args `sourceFolder` for command `cmd_sort_by_language`: invalid type: sequence, "
                   "expected a "
                   "string"},
        DecodeCase{"cmd_sort_by_language",
                   R"({"paths":[],"destinationDir":"/x","mode":"copy","organizeBy":1.5})",
                   "invalid args `organizeBy` for command `cmd_sort_by_language`: invalid type: floating "
                   "point `1.5`, "
                   "expected a string"},
        DecodeCase{"cmd_open_folder", R"({"path":{}})",
                   "invalid args `path` for command `cmd_open_folder`: invalid type: map, expected a string"},
        DecodeCase{
            "cmd_open_in_glyphdock", R"({"exportPath":true})",
            "invalid args `exportPath` for command `cmd_open_in_glyphdock`: invalid type: boolean `true`, "
            "expected a string"}));

// Gives each test a folder of its own, with an empty home inside it. The process id and the test's
// name are both part of the folder's name, so tests running at the same time, from this build or
// another, do not touch each other's files.
class ScanCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kw-cli-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and its process id can come round again,
        // so leftovers are removed before the folder is made.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "home");
    }
    // GoogleTest calls this after a failed ASSERT too, so the folder goes away either way.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ScanCommand, EmptyFolderGivesAnEmptyCustomReport) {
    fs::create_directories(dir_ / "empty");
    const auto result =
        invoke("cmd_scan_fonts", nlohmann::json{{"customDir", (dir_ / "empty").string()}}.dump());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["scope"], "custom");
    EXPECT_EQ(report["scanned_dirs"], nlohmann::json::array({(dir_ / "empty").string()}));
    EXPECT_EQ(report["total_fonts"], 0);
    // The time differs from run to run, so only its type is checked: a negative or fractional
    // number would not parse as unsigned.
    EXPECT_TRUE(report["duration_ms"].is_number_unsigned());
    // Lists with nothing in them have to be written as [], not as null, so that a reader can loop
    // over them without a special case.
    for (const char* list :
         {"language_breakdown", "family_breakdown", "fonts", "duplicate_groups", "corrupted_fonts"})
        EXPECT_EQ(report[list], nlohmann::json::array()) << list;
}

TEST_F(ScanCommand, CustomFolderIsTrimmedButReportedAsReceivedWhenMissing) {
    fs::create_directories(dir_ / "fonts");
    std::ofstream(dir_ / "fonts" / "a.ttf") << "x";
    std::ofstream(dir_ / "plain.txt") << "x";
    // Two spaces before the path and a tab after it must be cut off before the folder is opened.
    // The file inside holds a single byte and is no usable font, yet it counts towards
    // total_fonts.
    const auto padded = invoke("cmd_scan_fonts",
                               nlohmann::json{{"customDir", "  " + (dir_ / "fonts").string() + "\t"}}.dump());
    ASSERT_EQ(padded.exit_code, 0) << padded.err;
    EXPECT_EQ(nlohmann::json::parse(padded.out)["total_fonts"], 1);

    // The path exists but is a plain file, which gets the same answer as a missing folder. The
    // message repeats the text with its outer spaces, as it was received and not as it was
    // trimmed.
    const std::string file_text = " " + (dir_ / "plain.txt").string() + " ";
    const auto not_dir = invoke("cmd_scan_fonts", nlohmann::json{{"customDir", file_text}}.dump());
    EXPECT_EQ(not_dir.exit_code, 1);
    EXPECT_EQ(not_dir.err, "Folder does not exist: " + file_text + "\n");
}

TEST_F(ScanCommand, AbsentNullOrBlankFolderScansTheSystemRootsThatExist) {
    const fs::path home = dir_ / "home";
    fs::create_directories(home / ".fonts");
    // With HOME inside the test's folder, the fonts of the user who runs the tests stay out of the
    // report.
    const std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=<unset>"};
    for (const char* args :
         {"{}", R"({"customDir":null})", R"({"customDir":"   "})", R"({"customDir":null,"x":1})"}) {
        const auto result = invoke("cmd_scan_fonts", args, env);
        ASSERT_EQ(result.exit_code, 0) << args << result.err;
        const auto report = nlohmann::json::parse(result.out);
        EXPECT_EQ(report["scope"], "system") << args;
        // Which system folders exist depends on the machine, so the expected list is built at run
        // time. The comparison is also one of order: /usr/share/fonts, then
        // /usr/local/share/fonts, then the folder in the home.
        std::vector<std::string> expected;
        for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"})
            if (fs::exists(root)) expected.push_back(root);
        expected.push_back((home / ".fonts").string());  // ~/.local/share/fonts does not exist here
        EXPECT_EQ(report["scanned_dirs"].get<std::vector<std::string>>(), expected) << args;
    }
}

TEST_F(ScanCommand, UnknownKeysAreIgnored) {
    // A number for paths is a type error in a command that reads paths. This command reads neither
    // key, so its success shows that values under unknown keys are not even checked for their
    // type.
    const auto result = invoke("cmd_get_defaults", R"({"customDir":"/nowhere","paths":5})",
                               {"HOME=" + (dir_ / "home").string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(nlohmann::json::parse(result.out).contains("os_name"));
}

// A user with no other process and a limit of N processes can start N - 1 threads: with 1 the command's own
// worker cannot start, with 2 it starts and the scan's first inspecting thread cannot. The limit counts every
// process and thread of the user on the machine, so the user is one of this run's own, which nothing else
// (another copy of this test, another build's suite) runs as.
TEST_F(ScanCommand, AThreadThatCannotStartIsAnsweredWithTheSystemsErrorText) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as a user with no other process";
    // Process id 1234 gives user 3000001234. Linux process ids stay below about 4.2 million, so
    // the sum fits in the 32 bits of a user id.
    const std::string user = std::to_string(3'000'000'000u + static_cast<unsigned>(::getpid()));
    const std::vector<std::string> as_user = {"setpriv", "--reuid=" + user, "--regid=" + user,
                                              "--clear-groups"};
    fs::create_directories(dir_ / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir_ / "fonts/DejaVuSans.ttf");
    // The new user owns none of these folders and is in no group that does, so it depends on the
    // permissions for others. Every folder made by the test on the way to the font needs read and
    // execute, or the scan would fail for a reason that has nothing to do with threads.
    for (const auto& folder : {dir_, dir_ / "home", dir_ / "fonts"})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_ / "fonts/DejaVuSans.ttf", fs::perms::others_read, fs::perm_options::add);
    struct Case {
        const char* processes;
        const char* command;
        std::string args;
    };
    const std::string scan = nlohmann::json{{"customDir", (dir_ / "fonts").string()}}.dump();
    // With a limit of 1, a command that scans nothing fails in the same way as the scan, which
    // places the failure in starting the worker. The limit of 2 lets that worker start and so
    // reaches the scan's own threads.
    const Case cases[] = {
        {"1", "cmd_get_defaults", "{}"}, {"1", "cmd_scan_fonts", scan}, {"2", "cmd_scan_fonts", scan}};
    // In a sanitized build the exit-time leak check needs a thread of its own, which the limit forbids too.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // The sanitizer reads its options from left to right and the last value wins, so adding this
    // at the end overrides an earlier detect_leaks and keeps the other options.
    const std::string no_leak_check =
        "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    for (const auto& c : cases) {
        std::vector<std::string> argv = as_user;
        // setpriv and prlimit each replace themselves with the program they start. The limit
        // therefore meets one process of the new user, not a chain of waiting parents that would
        // use it up.
        argv.insert(argv.end(), {"prlimit", std::string("--nproc=") + c.processes, KERNWELL_BINARY, "invoke",
                                 c.command, c.args});
        const auto result = run_process(argv, {"HOME=" + (dir_ / "home").string(), no_leak_check});
        EXPECT_EQ(result.exit_code, 1) << c.command << ' ' << c.processes << ": " << result.out;
        EXPECT_EQ(result.err,
                  "OS can't spawn worker thread: Resource temporarily unavailable (os error 11)\n")
            << c.command << ' ' << c.processes;
    }
    // The counter-check: the same user scans the same folder without the limit and succeeds, so
    // the failures above came from the limit and not from missing permissions.
    std::vector<std::string> argv = as_user;
    argv.insert(argv.end(), {KERNWELL_BINARY, "invoke", "cmd_scan_fonts", scan});
    const auto unlimited = run_process(argv);
    ASSERT_EQ(unlimited.exit_code, 0) << unlimited.err;
    EXPECT_EQ(nlohmann::json::parse(unlimited.out)["total_fonts"], 1) << "the user can read the folder";
}

TEST_F(ScanCommand, ReadableSummaryAndJsonForm) {
    fs::create_directories(dir_ / "fonts");
    std::ofstream(dir_ / "fonts" / "one.ttf") << "0123456789abcdef";
    const auto summary = run_process({KERNWELL_BINARY, "scan", (dir_ / "fonts").string()});
    ASSERT_EQ(summary.exit_code, 0) << summary.err;
    // The summary has no singular form, so one file reads "1 fonts".
    EXPECT_THAT(summary.out, HasSubstr("1 fonts in"));
    EXPECT_EQ(summary.err, "") << "no progress bar when standard error is not a terminal";
    // The option comes after the folder here, since the two may be given in either order.
    const auto json = run_process({KERNWELL_BINARY, "scan", (dir_ / "fonts").string(), "--json"});
    ASSERT_EQ(json.exit_code, 0);
    EXPECT_EQ(nlohmann::json::parse(json.out)["fonts"][0]["file_name"], "one.ttf");
}

// invoke --help lists the commands with the keys of their arguments in the order the decoders read them: each
// required key, left out after the ones before it, is the one the answer names as missing; each optional one,
// given a number, is the one named as mistyped. No command gets all its keys, so none runs.
TEST(CommandLine, InvokeHelpNamesEveryCommandAndTheKeysItReads) {
    const auto help = run_process({KERNWELL_BINARY, "invoke", "--help"});
    ASSERT_EQ(help.exit_code, 0);
    // A well-formed value for each required key, so that decoding can move on to the next one. A
    // new required key in the help needs an entry here: at() throws when it is absent and the test
    // fails. The folders named do not exist.
    const std::map<std::string, nlohmann::json> valid = {{"paths", nlohmann::json::array()},
                                                         {"destinationDir", "/nonexistent/kw"},
                                                         {"mode", "copy"},
                                                         {"organizeBy", "language"},
                                                         {"action", "archive"},
                                                         {"archiveDir", "/nonexistent/kw"},
                                                         {"confirmPermanent", false},
                                                         {"path", "/nonexistent/kw"},
                                                         {"exportPath", "/nonexistent/kw"}};
    const auto home = fs::temp_directory_path() / ("kw_invoke_help_" + std::to_string(::getpid()));
    fs::create_directories(home);
    std::istringstream lines(help.out);
    std::size_t commands = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  cmd_")) continue;
        ++commands;
        // A line such as "  cmd_x paths, mode, organizeBy?" gives the name cmd_x and three keys.
        // The comma is cut from each key, and a question mark at the end stays for now because it
        // marks the key as optional.
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<std::string> keys;
        for (std::string key; words >> key;)
            keys.push_back(key.ends_with(",") ? key.substr(0, key.size() - 1) : key);
        SCOPED_TRACE(name);
        nlohmann::json args = nlohmann::json::object();
        for (const auto& key : keys) {
            const bool optional = key.ends_with("?");
            const std::string bare = optional ? key.substr(0, key.size() - 1) : key;
            // For the keys paths, mode and organizeBy?, the first probe is {} and must be told
            // that paths is missing. The second is {"paths":[]} and must be told the same of mode.
            // The third has both and organizeBy set to 5, which must be named as mistyped. The
            // wrong value goes into a copy, so it does not spoil the probes that follow.
            auto probe = args;
            if (optional) probe[bare] = 5;
            const auto answer =
                run_process({KERNWELL_BINARY, "invoke", name, probe.dump()}, {"HOME=" + home.string()});
            EXPECT_EQ(answer.exit_code, 1) << key;
            EXPECT_THAT(answer.err, HasSubstr(optional ? "invalid args `" + bare + "` for command `" + name +
                                                             "`: invalid type"
                                                       : "missing required key " + bare));
            if (!optional) args[bare] = valid.at(bare);
        }
        // Without keys there is nothing to leave out or mistype, so this command really runs, with
        // the temporary folder as its home. Only its name is checked, since whether it succeeds
        // may depend on the machine.
        if (keys.empty()) {
            const auto answer = run_process({KERNWELL_BINARY, "invoke", name}, {"HOME=" + home.string()});
            EXPECT_THAT(answer.err, ::testing::Not(HasSubstr("Command " + name + " not found")));
        }
    }
    fs::remove_all(home);
    // Guards the loop against passing without having checked anything: if the layout of the help
    // changed and no line matched, the count would be 0. Adding or removing a command means
    // changing this number.
    EXPECT_EQ(commands, 14u) << help.out;
    // Shows that an unknown name does give this text, without which the check that a listed
    // command avoids it would prove nothing.
    EXPECT_THAT(invoke("cmd_nope", "{}").err, HasSubstr("Command cmd_nope not found"));
}

TEST(CommandLine, BadInputGivesOneClearMessageAndNonZeroExit) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    };
    // The missing folder is the one case with exit code 1: its command line is well formed and
    // only the scan fails. The others are turned down while the arguments are being read, and give
    // 2.
    const std::vector<Case> cases = {
        {{"invoke", "cmd_scan_fonts", "[1]"}, 2, "must be one JSON object"},
        {{"invoke", "cmd_scan_fonts", "{not json"}, 2, "must be one JSON object"},
        {{"invoke"}, 2, "invoke takes a command name"},
        {{"frobnicate"}, 2, "unknown command: frobnicate"},
        {{"scan", "/definitely/not/here"}, 1, "Folder does not exist: /definitely/not/here"},
        {{"scan", "--bogus"}, 2, "unexpected argument for scan: --bogus"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {KERNWELL_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto result = run_process(argv);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0];
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(result.out, "");
    }
    const auto version = run_process({KERNWELL_BINARY, "--version"});
    // The pieces are joined by the compiler, so KERNWELL_VERSION has to be defined as a string
    // literal.
    EXPECT_EQ(version.out, "kernwell " KERNWELL_VERSION "\n");
    const auto help = run_process({KERNWELL_BINARY, "--help"}).out;
    EXPECT_THAT(help, HasSubstr("kernwell invoke NAME"));
    EXPECT_TRUE(help.starts_with("Kernwell " KERNWELL_VERSION " — ")) << help;
}

TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
    const auto home = fs::temp_directory_path() / ("kw-cli-full-" + std::to_string(::getpid()));
    const auto fonts = home / "fonts";
    fs::create_directories(fonts);
    // Enough records that the report outgrows the output buffer and fails while it is being written.
    for (int i = 0; i < 40; ++i)
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      fonts / (std::to_string(i) + ".ttf"));
    // The cases mix short and long output on purpose. A version line fits in the buffer, so its
    // failure shows only when the buffer is flushed at the end, while the JSON report already
    // fails during writing. Both have to end in the same message.
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"--help"},
        {"invoke", "cmd_get_defaults"},
        {"invoke", "cmd_scan_fonts", R"({"customDir":")" + fonts.native() + R"("})"},
        {"scan", fonts.native(), "--json"},
        {"scan", fonts.native()},
        {"history"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {KERNWELL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        // Every write to /dev/full fails as if the disk were full, which makes the failure
        // repeatable without filling a real one. Standard error is still captured, so the message
        // can be checked.
        const auto result = run_process(argv, {"HOME=" + home.native()}, "/dev/full");
        EXPECT_NE(result.exit_code, 0) << args.back();
        EXPECT_THAT(result.err, HasSubstr("kernwell: cannot write to standard output")) << args.back();
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace kernwell
