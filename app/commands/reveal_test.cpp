/*
 * Runs the built program with a PATH that each test picks, then checks its exit status, its output
 * and what small shell scripts wrote to one shared record file. The scripts append, so cases that
 * must not see each other's launches remove the record in between. Started programs may still be
 * running when the command has answered, so expected lines are polled for, while the absence of a
 * launch is checked after a short pause. The last test calls reveal_folder in its own process
 * instead, because ended children can be counted only by the process that started them.
 */
#include "app/commands/reveal.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/json_form.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// Stand-ins for the desktop's launcher and the companion: each records its arguments, one per line.
class RevealTest : public ::testing::Test {
  protected:
    // Must stay the first member: bin and record are built from it, and members are initialised in
    // the order of their declaration.
    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path record = dir / "launched";

    void SetUp() override {
        install("xdg-open");
        // A PATH entry that exists but holds no programs, for the cases where no launcher can be
        // found.
        fs::create_directories(dir / "empty-bin");
    }
    void install(const std::string& name) {
        write_bytes(bin / name,
                    "#!/bin/sh\nprintf '%s\\n' \"" + name + "\" \"$@\" >> '" + record.native() + "'\n");
        // Without the execute permission the script could not be started by name.
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    // Passes args as JSON text to the program's "invoke" command and runs it with the test folder
    // as its last argument, so relative paths in the cases are expected to land under dir.
    ProcessResult run(const std::string& name, const Json& args, const fs::path& path_dir) {
        // Only path_dir: the real xdg-open in /usr/bin must not stand in for a missing launcher.
        return run_process({KERNWELL_BINARY, "invoke", name, args.dump()}, {{"PATH", path_dir.native()}},
                           dir.path());
    }
    // The launched stand-ins run detached: wait for their lines to appear.
    std::string launched(std::size_t lines) {
        // Gives up after 500 tries of 10 ms, about five seconds, and returns whatever is there, so
        // the caller's comparison fails with the real content instead of hanging.
        for (int i = 0; i < 500; ++i) {
            const auto text = read_bytes(record);
            // Counting newlines means that a line still being written is not taken for a finished
            // one.
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return read_bytes(record);
    }
};

// The command answers null in each case, even where no folder can be made: the path still goes to
// the launcher, and only the file system shows whether the folder was created.
TEST_F(RevealTest, OpenFolderCreatesWhenMissingAndPassesThePathAsIs) {
    write_bytes(dir / "plain.ttf", "x");
    write_bytes(dir / "blocker", "x");
    struct Case {
        std::string path;
        std::string argument;
        bool created;
    };
    // The file "blocker" stands where a parent folder would be needed, so nothing can be created
    // below it, and plain.ttf exists as a file and has to stay one. The spaces must survive
    // untrimmed, and the leading dash gets "./" in front so that the launcher cannot read the path
    // as an option.
    const Case cases[] = {
        {(dir / "new/folder").native(), (dir / "new/folder").native(), true},
        {(dir / "blocker/sub").native(), (dir / "blocker/sub").native(), false},
        {(dir / "plain.ttf").native(), (dir / "plain.ttf").native(), false},
        {" " + (dir / "spaced").native() + " ", " " + (dir / "spaced").native() + " ", true},
        {"-looks-like-an-option", "./-looks-like-an-option", true},
    };
    for (const auto& c : cases) {
        // The scripts append, so the lines of the previous case would otherwise satisfy the wait
        // at once.
        fs::remove(record);
        const auto answer = run("cmd_open_folder", {{"path", c.path}}, bin);
        ASSERT_EQ(answer.exit_code, 0) << answer.err;
        EXPECT_EQ(answer.out, "null\n");
        EXPECT_EQ(launched(2), "xdg-open\n" + c.argument + "\n");
        // The path with spaces counts as relative, because it begins with a space and not a slash:
        // " /t/spaced " is looked for below dir, in a folder named by a single space.
        const fs::path made = fs::path(c.path).is_absolute() ? fs::path(c.path) : dir / c.path;
        EXPECT_EQ(fs::is_directory(made), c.created) << c.path;
    }
}

TEST_F(RevealTest, LauncherThatCannotStartIsAFailureInLinuxWords) {
    const auto answer = run("cmd_open_folder", {{"path", dir.path().native()}}, dir / "empty-bin");
    EXPECT_EQ(answer.exit_code, 1);
    EXPECT_EQ(answer.err, "Failed opening the file manager: No such file or directory (os error 2)\n");
    EXPECT_EQ(answer.err.find("Finder"), std::string::npos);
}

TEST_F(RevealTest, CompanionHandOffThatCannotShowTheFolderDoesNotClaimItDid) {
    install("glyphdock");
    for (const auto& path_dir : {dir / "empty-bin", bin}) {
        fs::remove(record);
        // The companion is on PATH only in the second round; the launcher is missing in both.
        fs::remove(bin / "xdg-open");
        const auto answer =
            run("cmd_open_in_glyphdock", {{"exportPath", (dir / "Export").native()}}, path_dir);
        EXPECT_EQ(answer.exit_code, 1) << answer.out;
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, "Failed opening the file manager: No such file or directory (os error 2)\n");
    }
    // An absence cannot be polled for, so a wrongly started program gets time to write its line
    // before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record)) << "nothing was started: " << read_bytes(record);
}

// The launcher's verdict counts: a folder it could not show is a failure, and the companion is not started.
// A launcher still running after its wait (a file manager in its foreground) counts as shown.
TEST_F(RevealTest, CompanionHandOffAnswersTheLaunchersFailure) {
    install("glyphdock");
    struct Case {
        std::string launcher_end;  // the stand-in's last shell command
        std::string error;         // empty: success
    };
    const Case cases[] = {
        {"exit 0", ""},
        {"exec /bin/sleep 3", ""},
        {"exit 3", "Failed opening the file manager: xdg-open found no file manager to show it"},
        {"exit 4", "Failed opening the file manager: the file manager could not show it"},
        {"exit 1", "Failed opening the file manager: xdg-open ended with status 1"},
        {"kill -TERM $$", "Failed opening the file manager: xdg-open was stopped by signal 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launcher_end);
        fs::remove(record);
        // Replaces the recording launcher with one that records nothing, so a line in the record
        // can only come from the companion.
        write_bytes(bin / "xdg-open", "#!/bin/sh\n" + c.launcher_end + "\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const auto answer = run("cmd_open_in_glyphdock", {{"exportPath", (dir / "Export").native()}}, bin);
        if (c.error.empty()) {
            EXPECT_EQ(answer.exit_code, 0) << answer.err;
            EXPECT_EQ(answer.out, "\"Opened export folder and launched Glyphdock.\"\n");
            EXPECT_EQ(launched(1), "glyphdock\n");
        } else {
            EXPECT_EQ(answer.exit_code, 1) << answer.out;
            EXPECT_EQ(answer.err, c.error + "\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(fs::exists(record)) << "the companion was started: " << read_bytes(record);
        }
    }
}

// Debian's own xdg-open, given a folder that could not be created (a file stands in its path).
TEST_F(RevealTest, CompanionHandOffWithTheRealLauncher) {
    ASSERT_TRUE(fs::exists("/usr/bin/xdg-open")) << "xdg-utils is not installed (scripts/setup installs it)";
    fs::remove(bin / "xdg-open");
    install("glyphdock");
    write_bytes(dir / "blocker", "x");
    const Json args = {{"exportPath", (dir / "blocker/Export").native()}};
    const auto answer = run_process({KERNWELL_BINARY, "invoke", "cmd_open_in_glyphdock", args.dump()},
                                    {{"PATH", bin.native() + ":/usr/bin:/bin"},
                                     {"DISPLAY", std::nullopt},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"XDG_CURRENT_DESKTOP", std::nullopt}},
                                    dir.path());
    EXPECT_EQ(answer.exit_code, 1) << answer.out;
    // The newline at the start requires other error output before the program's own message, which
    // has to be the last line.
    EXPECT_TRUE(answer.err.ends_with("\nFailed opening the file manager: the folder does not exist\n"))
        << answer.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record)) << "the companion was started: " << read_bytes(record);
}

TEST_F(RevealTest, CompanionHandOff) {
    const auto export_dir = dir / "Export/For_Glyphdock";
    const auto without = run("cmd_open_in_glyphdock", {{"exportPath", export_dir.native()}}, bin);
    ASSERT_EQ(without.exit_code, 0) << without.err;
    EXPECT_EQ(without.out,
              "\"Opened your clean Glyphdock export folder. Drag it straight into Glyphdock!\"\n");
    // No companion is installed yet, so the launcher's name and its argument are the only two
    // lines.
    EXPECT_EQ(launched(2), "xdg-open\n" + export_dir.native() + "\n");
    EXPECT_TRUE(fs::is_directory(export_dir));

    install("glyphdock");
    fs::remove(record);
    write_bytes(dir / "blocker", "x");
    const auto with = run("cmd_open_in_glyphdock", {{"exportPath", (dir / "blocker/x").native()}}, bin);
    ASSERT_EQ(with.exit_code, 0) << with.err;
    EXPECT_EQ(with.out, "\"Opened export folder and launched Glyphdock.\"\n");
    const auto lines = launched(3);
    // The two programs may write in either order, so each is searched for separately; the count of
    // three then proves that the companion got no argument.
    EXPECT_NE(lines.find("xdg-open\n" + (dir / "blocker/x").native() + "\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("glyphdock\n"), std::string::npos) << "started by name with no argument: " << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
}

// Children of this process that have ended but were not collected.
int zombie_children() {
    int zombies = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        // The kernel lists children under the thread that created them, so every thread of the
        // process has to be looked at.
        std::istringstream children(read_bytes(task.path() / "children"));
        for (int pid; children >> pid;) {
            const auto stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
            // The stat line reads "pid (name) state ...", and the name may itself hold spaces or
            // parentheses. In "42 (a) b) Z 1" only the last ")" ends the name, and the state
            // letter is two characters after it.
            const auto close = stat.rfind(')');
            if (close != std::string::npos && stat.substr(close + 2, 1) == "Z") ++zombies;
        }
    }
    return zombies;
}

TEST_F(RevealTest, StartedLaunchersAreReaped) {
    const char* old_path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (bin.native() + ":/usr/bin:/bin").c_str(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reveal_folder(dir.path().native()), std::nullopt);
    ::setenv("PATH", saved.c_str(), 1);
    // Three launches write two lines each; waiting for all six makes sure that the launchers have
    // run before zombies are counted.
    launched(6);
    // Starts above zero only to enter the loop. An ended child may be a zombie for a moment, so
    // the count has up to about five seconds to reach zero.
    int zombies = 1;
    for (int i = 0; i < 500 && zombies > 0; ++i) {
        zombies = zombie_children();
        if (zombies > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace kernwell
