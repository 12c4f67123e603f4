// Hiding and showing fonts through the real kernwell process, checked with fontconfig's own fc-list run as a
// separate process on a test HOME with real fonts.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "core/json_form.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;
using ::testing::HasSubstr;

// The tests copy fonts from this folder and also hide some of its files in place, so the DejaVu
// fonts must be installed at exactly this path.
const fs::path kDejavu = "/usr/share/fonts/truetype/dejavu";
// The same file name is expected in the user's conf.d folder and in that of each Flatpak
// application.
constexpr const char* kRulesName = "80-kernwell-hidden.conf";

// Gives each test a HOME of its own in a temporary folder, with helpers that run kernwell and
// fc-list on it as separate processes. Nothing is kept in memory between two commands: what a hide
// did reaches the next show, undo or fc-list through the files under HOME.
class HiddenFonts : public ::testing::Test {
  protected:
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path user_fonts = home / ".local/share/fonts";
    // Where the rules belong while XDG_CONFIG_HOME is unset. SetUp does not create the folder, so
    // the first hide has to.
    fs::path rules = home / ".config/fontconfig/conf.d" / kRulesName;

    void SetUp() override {
        // The processes started here must read and write only the test's HOME.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "FONTCONFIG_FILE", "FONTCONFIG_PATH"})
            ::unsetenv(name);
        fs::create_directories(home / "Documents");
        fs::create_directories(user_fonts);
    }

    // A copy of a real font under this name in the user's font folder.
    std::string font(const std::string& name, const char* source = "DejaVuSans.ttf") {
        const fs::path path = user_fonts / name;
        write_bytes(path, read_bytes(kDejavu / source));
        // Returned as plain text because the same string is passed to kernwell and compared with
        // the paths fc-list prints.
        return path.native();
    }

    ProcessResult kernwell(const std::vector<std::string>& args) {
        std::vector<std::string> argv{KERNWELL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, {{"HOME", home.native()}});
    }
    Json json_of(const ProcessResult& r) {
        // With exceptions switched off, output that is not JSON comes back as a discarded value,
        // so the check below can print both streams instead of ending in a throw.
        Json parsed = Json::parse(r.out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << r.out << r.err;
        return parsed;
    }

    // What fontconfig offers an application started now with this HOME, from fc-list as its own process.
    std::set<std::string> fc_list() {
        // Each path ends with a tab, not a newline, because one of the test fonts has a newline in
        // its name.
        const auto r = run_process({"fc-list", "--format=%{file}\t"}, {{"HOME", home.native()}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::set<std::string> files;
        // Every path is closed by a tab, so "/a\t/b\t" gives "/a" and "/b", and empty output gives
        // an empty set. A file listed once for each of several faces is counted once.
        for (std::size_t at = 0, tab; (tab = r.out.find('\t', at)) != std::string::npos; at = tab + 1)
            files.insert(r.out.substr(at, tab - at));
        return files;
    }
    // Gives what is in a but not in b, so minus(before, fc_list()) is the set of fonts that
    // vanished. A font that newly appeared would not show up here; the checks after a full undo
    // compare the whole lists for that reason.
    static std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
        std::set<std::string> out;
        for (const auto& x : a)
            if (!b.contains(x)) out.insert(x);
        return out;
    }
};

TEST_F(HiddenFonts, ExactlyTheHiddenFilesLeaveFontconfigsListAndUndoBringsThemBack) {
    // The three names to hide carry characters with a meaning elsewhere: an apostrophe for XML,
    // brackets and a star for glob patterns.
    const std::string apostrophe = font("O'Brien Sans.ttf");
    const std::string bracket = font("Bracket[Test].ttf", "DejaVuSerif.ttf");
    const std::string star = font("star*q.ttf", "DejaVuSansMono.ttf");
    // What a glob for star*q.ttf, or a bracket class, would hide too.
    for (const char* name : {"starXq.ttf", "starYYq.ttf", "BracketT.ttf", "Ünïcødé.ttf", "line\nbreak.ttf"})
        font(name);
    const auto before = fc_list();
    // If the font were not listed to begin with, its absence after the hide would prove nothing,
    // so the test stops here.
    ASSERT_TRUE(before.contains(star)) << "fontconfig does not read the test HOME's font folder";

    const auto hidden = kernwell({"hide", "--json", apostrophe, bracket, star});
    ASSERT_EQ(hidden.exit_code, 0) << hidden.out << hidden.err;
    const Json result = json_of(hidden);
    EXPECT_EQ(result["action"], "hide");
    EXPECT_EQ(result["processed_count"], 3);
    EXPECT_THAT(result["notes"].dump(), HasSubstr("fontconfig confirms: 3 hidden fonts are gone"));
    EXPECT_THAT(result["notes"].dump(), HasSubstr("Open applications need a restart"));
    // The sets must be equal, so the test fails both when a named font stays listed and when a
    // lookalike such as starXq.ttf goes with it.
    EXPECT_EQ(minus(before, fc_list()), (std::set<std::string>{apostrophe, bracket, star}));
    EXPECT_EQ(read_bytes(rules).find("<glob>"), std::string::npos);

    const Json listed = json_of(kernwell({"hidden", "--json"}));
    // The listing is sorted by path and not in the order given to hide: "Bracket" comes before
    // "O'Brien", and both before the lower-case "star".
    EXPECT_EQ(listed["files"], Json::array({bracket, apostrophe, star}));
    EXPECT_EQ(listed["rules_file"], rules.native());
    const auto history = kernwell({"history"});
    EXPECT_THAT(history.out, HasSubstr("Hide 3 fonts from applications"));

    // The dry run has to come before the real undo, which uses up the only snapshot and would
    // leave it nothing to describe.
    const auto planned = kernwell({"undo", "--dry-run"});
    EXPECT_THAT(planned.out, HasSubstr("did not exist before")) << planned.out << planned.err;
    EXPECT_TRUE(fs::exists(rules)) << "a dry run changes nothing";

    const auto undone = kernwell({"undo", "--json"});
    ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
    EXPECT_THAT(json_of(undone)["notes"].dump(), HasSubstr("3 shown fonts are back"));
    EXPECT_EQ(fc_list(), before);
    EXPECT_FALSE(fs::exists(rules)) << "the file did not exist before the hide";
    EXPECT_EQ(snapshot_folder_files(home / "Documents/Kernwell_Backups/snapshots").size(), 1u)
        << "only the empty folder of kept rules files remains";
    EXPECT_NE(kernwell({"undo"}).exit_code, 0) << "the hide was the only snapshot";
}

TEST_F(HiddenFonts, ShowBringsBackOneOrAllAndEachStepUndoesToThePreviousFile) {
    const std::string a = font("a.ttf"), b = font("b.ttf"), c = font("c.ttf");
    const auto before = fc_list();
    ASSERT_EQ(kernwell({"hide", a, b, c}).exit_code, 0);
    // Kept byte for byte, to compare with the file after both later steps have been undone.
    const std::string three = read_bytes(rules);
    const auto shown = kernwell({"show", "--json", b});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_THAT(json_of(shown)["notes"].dump(), HasSubstr("1 shown fonts are back"));
    // Only b may return: the rules are rewritten for the remaining two, not dropped as a whole.
    EXPECT_EQ(minus(before, fc_list()), (std::set<std::string>{a, c}));
    EXPECT_THAT(kernwell({"history"}).out, HasSubstr("Show 1 hidden fonts to applications again"));

    const auto dry = kernwell({"show", "--all", "--dry-run", "--json"});
    // Two and not three, since b was already shown by the step before.
    EXPECT_THAT(json_of(dry)["notes"].dump(), HasSubstr("2 fonts would be shown again"));
    EXPECT_EQ(minus(before, fc_list()), (std::set<std::string>{a, c})) << "a dry run changes nothing";

    ASSERT_EQ(kernwell({"show", "--all"}).exit_code, 0);
    EXPECT_EQ(fc_list(), before);
    // Showing the last hidden font removes the rules file instead of leaving one without entries.
    EXPECT_FALSE(fs::exists(rules));
    // Undo works backwards one step at a time. This one reverses show --all, so a and c are hidden
    // again; the next reverses the show of b, which brings back the file with all three.
    ASSERT_EQ(kernwell({"undo"}).exit_code, 0);
    EXPECT_EQ(minus(before, fc_list()), (std::set<std::string>{a, c}));
    ASSERT_EQ(kernwell({"undo"}).exit_code, 0);
    EXPECT_EQ(read_bytes(rules), three) << "the file as the hide left it";
    EXPECT_EQ(minus(before, fc_list()), (std::set<std::string>{a, b, c}));

    // The refusal is looked for in the standard output because of --json; in runs without that
    // option the tests read it from the standard error.
    const auto again = kernwell({"show", "--json", user_fonts / "never-hidden.ttf"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_THAT(again.out, HasSubstr("Kernwell does not hide it"));
}

TEST_F(HiddenFonts, AProtectedSystemFontIsHiddenAndShownWithItsFileUntouched) {
    const fs::path system = kDejavu / "DejaVuSansMono-Bold.ttf";
    struct stat st_before {};
    ASSERT_EQ(::stat(system.c_str(), &st_before), 0);
    // Built before the hide, so that verify() at the end has the earlier state to compare with.
    const Untouched untouched({system});
    // Taken before the first kernwell command, so the difference later is what the hide itself
    // added.
    const auto config_before = tree_of(home / ".config");
    ASSERT_TRUE(fc_list().contains(system.native()));

    const auto hidden = kernwell({"hide", "--json", system.native()});
    ASSERT_EQ(hidden.exit_code, 0) << hidden.err;
    EXPECT_EQ(json_of(hidden)["processed_count"], 1);
    EXPECT_FALSE(fc_list().contains(system.native()));
    auto config = tree_of(home / ".config");
    EXPECT_EQ(config.size(), config_before.size() + 1) << "Kernwell's file is the only one written";
    EXPECT_TRUE(config.contains(fs::path("fontconfig/conf.d") / kRulesName));

    ASSERT_EQ(kernwell({"show", system.native()}).exit_code, 0);
    EXPECT_TRUE(fc_list().contains(system.native()));
    untouched.verify();
    struct stat st_after {};
    ASSERT_EQ(::stat(system.c_str(), &st_after), 0);
    // A new inode number would mean the file had been replaced by a copy, and a new modification
    // time that its contents had been written.
    EXPECT_EQ(st_after.st_ino, st_before.st_ino);
    EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
    EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
    // The status time also moves on a chmod, a chown or a new hard link, and a program cannot set
    // it back as it can the modification time.
    EXPECT_EQ(st_after.st_ctim.tv_sec, st_before.st_ctim.tv_sec) << "not even its status changed";
}

TEST_F(HiddenFonts, RefusesWhatItCannotNameAndNeverReplacesAFileItDidNotWrite) {
    const std::string good = font("good.ttf");
    write_bytes(user_fonts / "notes.txt", "not a font");
    // One good file among three bad ones. The name with the bell character is never created, yet
    // the note expected for it is about the control character and not about a missing file.
    const auto mixed = kernwell({"hide", "--json", good, (user_fonts / "missing.ttf").native(),
                                 (user_fonts / "notes.txt").native(), (user_fonts / "bell\a.ttf").native()});
    EXPECT_EQ(mixed.exit_code, 1) << "some files could not be hidden";
    const Json result = json_of(mixed);
    // The good font is hidden although the others fail; the exit code 1 reports the failures and
    // does not mean that nothing was done.
    EXPECT_EQ(result["processed_count"], 1);
    EXPECT_EQ(result["failed_count"], 3);
    EXPECT_THAT(result["notes"].dump(), HasSubstr("there is no such file"));
    EXPECT_THAT(result["notes"].dump(), HasSubstr("not a font file"));
    EXPECT_THAT(result["notes"].dump(), HasSubstr("control character"));

    // A valid fontconfig file, so it is turned down for not being Kernwell's and not for being
    // malformed. It replaces the rules the hide above has just written.
    const std::string foreign = "<?xml version=\"1.0\"?>\n<fontconfig><dir>/opt/fonts</dir></fontconfig>\n";
    write_bytes(rules, foreign);
    const auto refused = kernwell({"hide", good});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_THAT(refused.err, HasSubstr("was not written by Kernwell"));
    // Even the command that only lists fails here, rather than reporting an empty list.
    EXPECT_EQ(kernwell({"hidden"}).exit_code, 1);
    EXPECT_EQ(read_bytes(rules), foreign);
}

TEST_F(HiddenFonts, FlatpakApplicationsGetTheRulesWithTheSandboxsPaths) {
    const fs::path app = home / ".var/app/org.example.App";
    // Has to exist before the hide, which writes rules for the applications it finds under
    // .var/app. The config folder inside is left for the hide to create.
    fs::create_directories(app);
    const std::string user = font("user's.ttf");
    const fs::path system = kDejavu / "DejaVuSerif-Bold.ttf";
    const auto hidden = kernwell({"hide", "--json", user, system.native()});
    ASSERT_EQ(hidden.exit_code, 0) << hidden.err;
    EXPECT_THAT(json_of(hidden)["notes"].dump(), HasSubstr("Flatpak application org.example.App"));
    const fs::path app_rules = app / "config/fontconfig/conf.d" / kRulesName;
    const std::string text = read_bytes(app_rules);
    std::string user_escaped = user;
    // The rules are XML, so the path is expected in its escaped form: user's.ttf becomes
    // user&apos;s.ttf.
    user_escaped.replace(user_escaped.find('\''), 1, "&apos;");
    // The sandbox's paths, and the host's for applications given the host's folders as they are.
    for (const std::string& name :
         {std::string("/run/host/user-fonts/user&apos;s.ttf"),
          std::string("/run/host/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"), system.native(), user_escaped})
        EXPECT_THAT(text, HasSubstr("<string>" + name + "</string>"));

    // An application's fontconfig reads its own folder as XDG_CONFIG_HOME, and the rules apply there.
    const auto sandboxed =
        run_process({"fc-list", "--format=%{file}\t"},
                    {{"HOME", home.native()}, {"XDG_CONFIG_HOME", (app / "config").native()}});
    // The tab closes the path, so the search matches a whole entry and not the beginning of a
    // longer one.
    EXPECT_EQ(sandboxed.out.find(system.native() + "\t"), std::string::npos);
    // The regular serif font must still be there. This shows that fc-list did list fonts, and that
    // the rule for the bold file did not take its sibling along.
    EXPECT_NE(sandboxed.out.find((kDejavu / "DejaVuSerif.ttf").native() + "\t"), std::string::npos);

    // A single undo removes the application's file together with the user's own, since one hide
    // wrote both.
    ASSERT_EQ(kernwell({"undo"}).exit_code, 0);
    EXPECT_FALSE(fs::exists(app_rules));
    EXPECT_FALSE(fs::exists(rules));

    // An application removed between a hide and its undo leaves nothing to put back, and no undo stuck on it.
    const fs::path gone = home / ".var/app/org.example.Gone";
    fs::create_directories(gone);
    ASSERT_EQ(kernwell({"hide", user}).exit_code, 0);
    fs::remove_all(gone);
    const auto undone = kernwell({"undo", "--json"});
    ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
    // The vanished application must not count as a failure either.
    EXPECT_EQ(json_of(undone)["failed_count"], 0);
    EXPECT_FALSE(fs::exists(rules));
    EXPECT_NE(kernwell({"undo"}).exit_code, 0) << "the undone hide is gone from the history";

    // An application whose configuration folder is a link elsewhere is left alone, and the notes say so.
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(home / ".var/app/org.example.Linked");
    // The link points out of the application's folder, so rules written through it would land in a
    // place that is not the application's.
    fs::create_directory_symlink(elsewhere, home / ".var/app/org.example.Linked/config");
    const auto linked = kernwell({"hide", "--json", user});
    // Leaving an application out does not fail the hide: the exit code stays 0 and only a note
    // tells of it.
    ASSERT_EQ(linked.exit_code, 0) << linked.err;
    EXPECT_THAT(json_of(linked)["notes"].dump(), HasSubstr("org.example.Linked: its fontconfig folder"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::exists(app_rules)) << "the other application still gets its rules";
}

TEST_F(HiddenFonts, AScriptOrAFamilyOfAFreshScanIsHiddenWhole) {
    const std::string arabic = font("Kacst Book.ttf");
    // font() copies only from the DejaVu folder, so the copy it made is overwritten here with the
    // Arabic font under the same name.
    write_bytes(arabic, read_bytes("/usr/share/fonts/truetype/kacst/KacstBook.ttf"));
    const std::string serif = font("serif.ttf", "DejaVuSerif.ttf");
    const std::string sans = font("sans.ttf");
    const auto before = fc_list();
    // The folder given with --in keeps the scan to the three test fonts.
    const auto by_script = kernwell({"hide", "--script", "arabic", "--in", user_fonts.native(), "--json"});
    ASSERT_EQ(by_script.exit_code, 0) << by_script.err;
    EXPECT_EQ(minus(before, fc_list()), (std::set<std::string>{arabic}));
    const auto by_family = kernwell({"hide", "--family", "DejaVu Serif", "--in", user_fonts.native()});
    ASSERT_EQ(by_family.exit_code, 0) << by_family.err;
    // A second hide adds to the first: the Arabic font stays hidden along with the serif one.
    EXPECT_EQ(minus(before, fc_list()), (std::set<std::string>{arabic, serif}));
    const auto none = kernwell({"hide", "--family", "No Such Family", "--in", user_fonts.native()});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_THAT(none.err, HasSubstr("No scanned font has the family No Such Family."));
    // Exit code 2 is for options that contradict each other, while a well-formed request that
    // finds nothing, as above, gives 1.
    EXPECT_EQ(kernwell({"hide", "--script", "Latin", sans}).exit_code, 2) << "one way of choosing at a time";
}

// A hide killed at any moment leaves the old file or the new one, never a torn one; the next command clears
// what it left and undo brings the fonts back.
TEST_F(HiddenFonts, AKilledHideLeavesAWholeFileAndTheNextCommandRecovers) {
    std::vector<std::string> paths;
    // The width of two digits gives names such as "font 07's.ttf", each with a blank and an
    // apostrophe.
    for (int i = 0; i < 40; ++i) paths.push_back(font(fmt::format("font {:02}'s.ttf", i)));
    const auto before = fc_list();
    const std::string args = Json{{"paths", paths}}.dump();
    // The fixed seed gives the same series of delays on every run.
    std::mt19937 random(12345);
    const fs::path conf_d = rules.parent_path();
    // A sweep over the whole run (about 150 ms here), jittered.
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const pid_t pid = start_invoke(home, "cmd_hide_fonts", args);
        ASSERT_GT(pid, 0);
        // Trial 0 waits 0 to 7 ms and trial 23 waits 161 to 168 ms, so the windows join without a
        // gap. A process that finished earlier keeps its pid until the waitpid below, so the kill
        // cannot hit another one.
        std::this_thread::sleep_for(std::chrono::microseconds(trial * 7000 + random() % 7000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const auto listed = kernwell({"hidden", "--json"});
        ASSERT_EQ(listed.exit_code, 0) << "a torn file: " << listed.err;
        const auto files = json_of(listed)["files"];
        // The list is empty if the kill came before the new rules were in place and holds all 40
        // fonts if it came after. A number in between would mean a partly written set.
        EXPECT_TRUE(files.empty() || files.size() == paths.size()) << files.dump();

        // Must succeed in both cases, also when the killed hide had hidden nothing yet.
        const auto shown = kernwell({"show", "--all"});
        EXPECT_EQ(shown.exit_code, 0) << shown.err;
        // With everything shown the folder may be absent or empty. Any entry in it is a leftover
        // of the killed run.
        if (fs::exists(conf_d))
            for (const auto& entry : fs::directory_iterator(conf_d))
                ADD_FAILURE() << "left in the fontconfig folder: " << entry.path();
        // The condition does the work and the body is empty: undo runs until it reports nothing
        // more to undo, four times at most. The next trial then starts without the snapshots of
        // this one.
        for (int round = 0; round < 4 && kernwell({"undo"}).exit_code == 0; ++round) {
        }
        EXPECT_FALSE(fs::exists(rules));
        EXPECT_EQ(fc_list(), before);
    }
}

// With XDG_CONFIG_HOME set, Kernwell's file goes where fontconfig then looks, and fontconfig confirms it.
TEST_F(HiddenFonts, TheFileFollowsXdgConfigHome) {
    const std::string a = font("a.ttf");
    const fs::path config = dir / "elsewhere-config";
    // Passed only to the runs that name it. The test process itself has the variable unset, so the
    // plain fc_list() at the end still looks in the default place.
    const std::map<std::string, std::optional<std::string>> env{{"HOME", home.native()},
                                                                {"XDG_CONFIG_HOME", config.native()}};
    const auto hidden = run_process({KERNWELL_BINARY, "hide", "--json", a}, env);
    ASSERT_EQ(hidden.exit_code, 0) << hidden.err;
    EXPECT_THAT(json_of(hidden)["notes"].dump(), HasSubstr("fontconfig confirms: 1 hidden fonts are gone"));
    EXPECT_TRUE(fs::exists(config / "fontconfig/conf.d" / kRulesName));
    EXPECT_FALSE(fs::exists(rules));
    const auto listed = run_process({"fc-list", "--format=%{file}\t"}, env);
    EXPECT_EQ(listed.out.find(a + "\t"), std::string::npos);
    EXPECT_TRUE(fc_list().contains(a)) << "without the variable fontconfig does not read that folder";
}

// fontconfig matches a pattern's file name without regard to letter case and blanks: the notes name the file
// it hides as well, so that the user learns of it.
TEST_F(HiddenFonts, AFileFontconfigHidesAlongsideIsNamedInTheNotes) {
    const std::string spaced = font("Foo Bar.ttf");
    // Without blanks and letter case "Foo Bar.ttf" and "foobar.ttf" are the same name, though they
    // are two files with different fonts.
    const std::string squeezed = font("foobar.ttf", "DejaVuSerif.ttf");
    const auto hidden = kernwell({"hide", "--json", spaced});
    ASSERT_EQ(hidden.exit_code, 0) << hidden.err;
    const std::string notes = json_of(hidden)["notes"].dump();
    EXPECT_THAT(notes, HasSubstr("fontconfig no longer lists " + squeezed + " either"));
    // The one file counted is foobar.ttf, which vanished without being asked for; the requested
    // font did go as asked.
    EXPECT_THAT(notes, HasSubstr("1 files did not go as asked"));
}

// An undo killed at any moment of its run is finished by the next undo, which puts back the file as it was.
TEST_F(HiddenFonts, AKilledUndoOfAHideIsFinishedByTheNextUndo) {
    const std::string a = font("a's.ttf"), b = font("b[1].ttf");
    const fs::path snapshots = home / "Documents/Kernwell_Backups/snapshots";
    // Counts the snapshots by their .json files, so that folders and the lock file beside them do
    // not count.
    const auto hide_snapshots = [&] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(snapshots))
            if (entry.path().extension() == ".json") ++n;
        return n;
    };
    ASSERT_EQ(kernwell({"hide", a}).exit_code, 0);
    // The state every trial must return to, with only the first font hidden.
    const std::string only_a = read_bytes(rules);
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE(trial);
        ASSERT_EQ(kernwell({"hide", b}).exit_code, 0);
        // One snapshot is from the hide of a, which stays through all trials, and one from the
        // hide of b just made.
        ASSERT_EQ(hide_snapshots(), 2u);
        const pid_t pid = start_invoke(home, "cmd_undo_last", "{}");
        ASSERT_GT(pid, 0);
        // From 0 to 90 ms in steps of 6 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(trial * 6000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Two snapshots mean the killed undo did not finish. With one left it was complete, and a
        // further undo would take back the hide of a.
        if (hide_snapshots() == 2) {
            ASSERT_EQ(kernwell({"undo"}).exit_code, 0) << "the killed undo is run again";
        }
        EXPECT_EQ(hide_snapshots(), 1u);
        EXPECT_EQ(read_bytes(rules), only_a);
    }
}

TEST_F(HiddenFonts, AHideWaitsForNoOtherOperation) {
    const std::string a = font("a.ttf");
    const fs::path snapshots = home / "Documents/Kernwell_Backups/snapshots";
    // No kernwell command has run yet, so the folder for the lock file has to be made by hand.
    fs::create_directories(snapshots);
    // A flock belongs to the open file, and a child that inherited the descriptor could keep it
    // held after the close below. O_CLOEXEC prevents that.
    const int lock =
        ::open((snapshots / ".kernwell-operation.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // Does not wait, so a lock held by someone else fails the test at once instead of hanging it.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto refused = kernwell({"hide", a});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_THAT(refused.err, HasSubstr("Another Kernwell operation or undo is still running"));
    EXPECT_FALSE(fs::exists(rules));
    ::close(lock);
    // Closing the descriptor released the lock. The lock file itself is still there and must not
    // stop the next hide.
    EXPECT_EQ(kernwell({"hide", a}).exit_code, 0);
}

}  // namespace
}  // namespace kernwell
