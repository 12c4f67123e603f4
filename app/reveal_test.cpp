/*
 * Exercises opening a folder and handing over to the companion, mostly by running the real binary
 * with a PATH that holds shell scripts in place of the desktop programs. The scripts append their
 * name and arguments to a record file, which the tests read back to learn what was started and
 * with what. The started programs are detached, so a test has to wait for their lines rather than
 * read the record at once. The last test calls reveal_folder in this process instead, because it
 * inspects the process's own children.
 */
#include "app/reveal.h"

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
    // the order of declaration.
    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path record = dir / "launched";

    void SetUp() override {
        install("xdg-open");
        // A PATH folder with nothing in it, for the runs where the launcher cannot be found.
        fs::create_directories(dir / "empty-bin");
    }
    void install(const std::string& name) {
        // printf repeats its format for each argument, so the name and every argument get a line
        // of their own. Without arguments "$@" expands to nothing and just the name is written.
        // Appending keeps the lines of several launches.
        write_bytes(bin / name,
                    "#!/bin/sh\nprintf '%s\\n' \"" + name + "\" \"$@\" >> '" + record.native() + "'\n");
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    ProcessResult run(const std::string& name, const Json& args, const fs::path& path_dir) {
        // Only path_dir: the real xdg-open in /usr/bin must not stand in for a missing launcher.
        return run_process({KERNWELL_BINARY, "invoke", name, args.dump()}, {{"PATH", path_dir.native()}},
                           dir.path());
    }
    // The launched stand-ins run detached: wait for their lines to appear.
    std::string launched(std::size_t lines) {
        // Waits up to 500 times 10 ms, about five seconds. Newlines are counted, so a last line
        // that is still incomplete does not end the wait.
        for (int i = 0; i < 500; ++i) {
            const auto text = read_bytes(record);
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After the timeout the text is returned as it stands, so that the caller's comparison
        // fails and shows what did arrive.
        return read_bytes(record);
    }
};

TEST_F(RevealTest, OpenFolderCreatesWhenMissingAndPassesThePathAsIs) {
    write_bytes(dir / "plain.ttf", "x");
    write_bytes(dir / "blocker", "x");
    struct Case {
        std::string path;
        std::string argument;
        bool created;
    };
    // The second case cannot be created because its parent is a regular file, yet the launcher
    // still gets the path, as reveal_folder ignores the creation error. The third exists already,
    // so nothing is created. The fourth starts with a space, not a slash, which makes it a
    // relative path.
    const Case cases[] = {
        {(dir / "new/folder").native(), (dir / "new/folder").native(), true},
        {(dir / "blocker/sub").native(), (dir / "blocker/sub").native(), false},
        {(dir / "plain.ttf").native(), (dir / "plain.ttf").native(), false},
        {" " + (dir / "spaced").native() + " ", " " + (dir / "spaced").native() + " ", true},
        {"-looks-like-an-option", "./-looks-like-an-option", true},
    };
    for (const auto& c : cases) {
        // Clears the lines of the previous case, since launched(2) would otherwise be satisfied by
        // them.
        fs::remove(record);
        const auto answer = run("cmd_open_folder", {{"path", c.path}}, bin);
        ASSERT_EQ(answer.exit_code, 0) << answer.err;
        EXPECT_EQ(answer.out, "null\n");
        EXPECT_EQ(launched(2), "xdg-open\n" + c.argument + "\n");
        // Relative paths are created below the child's working directory, which is dir.
        const fs::path made = fs::path(c.path).is_absolute() ? fs::path(c.path) : dir / c.path;
        EXPECT_EQ(fs::is_directory(made), c.created) << c.path;
    }
}

TEST_F(RevealTest, LauncherThatCannotStartIsAFailureInLinuxWords) {
    const auto answer = run("cmd_open_folder", {{"path", dir.path().native()}}, dir / "empty-bin");
    EXPECT_EQ(answer.exit_code, 1);
    EXPECT_EQ(answer.err, "Failed opening the file manager: No such file or directory\n");
    EXPECT_EQ(answer.err.find("Finder"), std::string::npos);
}

TEST_F(RevealTest, CompanionHandOffThatCannotShowTheFolderDoesNotClaimItDid) {
    // With the companion installed, the second round would start it if the failed launcher did not
    // end the command first.
    install("glyphdock");
    for (const auto& path_dir : {dir / "empty-bin", bin}) {
        fs::remove(record);
        // The companion is on PATH only in the second round; the launcher is missing in both.
        fs::remove(bin / "xdg-open");
        const auto answer =
            run("cmd_open_in_glyphdock", {{"exportPath", (dir / "Export").native()}}, path_dir);
        EXPECT_EQ(answer.exit_code, 1) << answer.out;
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, "Failed opening the file manager: No such file or directory\n");
    }
    // No line is expected, so there is nothing to wait for; the pause gives a program started by
    // mistake time to write its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record)) << "nothing was started: " << read_bytes(record);
}

TEST_F(RevealTest, CompanionHandOff) {
    const auto export_dir = dir / "Export/For_Glyphdock";
    const auto without = run("cmd_open_in_glyphdock", {{"exportPath", export_dir.native()}}, bin);
    ASSERT_EQ(without.exit_code, 0) << without.err;
    EXPECT_EQ(without.out,
              "\"Opened your clean Glyphdock export folder. Drag it straight into Glyphdock!\"\n");
    EXPECT_EQ(launched(2), "xdg-open\n" + export_dir.native() + "\n");
    EXPECT_TRUE(fs::is_directory(export_dir));

    install("glyphdock");
    fs::remove(record);
    write_bytes(dir / "blocker", "x");
    const auto with = run("cmd_open_in_glyphdock", {{"exportPath", (dir / "blocker/x").native()}}, bin);
    ASSERT_EQ(with.exit_code, 0) << with.err;
    EXPECT_EQ(with.out, "\"Opened export folder and launched Glyphdock.\"\n");
    // Three lines are due: the launcher's name, its path and the companion's name. The two
    // programs run independently, so their order is not fixed and each is searched for separately.
    const auto lines = launched(3);
    EXPECT_NE(lines.find("xdg-open\n" + (dir / "blocker/x").native() + "\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("glyphdock\n"), std::string::npos) << "started by name with no argument: " << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
}

// Children of this process that have ended but were not collected.
int zombie_children() {
    int zombies = 0;
    // The kernel lists children under the thread that created them, so the lists of all threads
    // are read.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::istringstream children(read_bytes(task.path() / "children"));
        for (int pid; children >> pid;) {
            const auto stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
            // The state letter follows the program name, which is in parentheses and may itself
            // contain one, hence the search from the end. In "1234 (xdg-open) Z 1200" the last
            // parenthesis is at 14 and the state at 16.
            const auto close = stat.rfind(')');
            if (close != std::string::npos && stat.substr(close + 2, 1) == "Z") ++zombies;
        }
    }
    return zombies;
}

TEST_F(RevealTest, StartedLaunchersAreReaped) {
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (bin.native() + ":/usr/bin:/bin").c_str(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reveal_folder(dir.path().native()), std::nullopt);
    ::setenv("PATH", saved.c_str(), 1);
    // Three launches write two lines each; from then on the scripts have nothing left to do but
    // exit.
    launched(6);
    // Starts above zero so that the loop looks at least once.
    int zombies = 1;
    for (int i = 0; i < 500 && zombies > 0; ++i) {
        zombies = zombie_children();
        if (zombies > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace kernwell
