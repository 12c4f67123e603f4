#include "app/window/gtk/page_fonts.h"

#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "app/window/embedded_page.h"
#include "core/os_error.h"

namespace kernwell {

namespace {

namespace fs = std::filesystem;

// The style sheet's family lists (--font-ui, --font-mono): a face that holds characters the families lack is
// looked for with the whole list. Then each family on its own, and the emoji the texts hold.
constexpr std::array kUiFamilies = {"Segoe UI", "system-ui", "Inter", "Cairo", "sans-serif"};
constexpr std::array kMonoFamilies = {"Consolas", "monospace"};
constexpr std::array kFamilies = {"Segoe UI",   "system-ui", "Inter",     "Cairo",
                                  "sans-serif", "Consolas",  "monospace", "emoji"};
// The page's fourteen languages, then scripts that the names of fonts in a report are often written in.
constexpr std::array kLanguages = {"en", "ar", "fa", "ur", "hi", "it", "de", "fr", "es", "tr", "ru",
                                   "ja", "zh", "ko", "el", "he", "th", "hy", "ka", "bn", "ta"};
constexpr std::size_t kPageLanguages = 14;
// The style sheet's weights: normal, 600, bold and 800.
constexpr std::array kWeights = {FC_WEIGHT_REGULAR, FC_WEIGHT_DEMIBOLD, FC_WEIGHT_BOLD, FC_WEIGHT_EXTRABOLD};
// A folder still being made carries this in its name.
constexpr std::string_view kPart = ".part-";
// A new way of choosing makes every saved configuration stale.
constexpr int kChoiceVersion = 1;

struct ConfigRelease {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternRelease {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct CharSetRelease {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
struct FontSetRelease {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Config = std::unique_ptr<FcConfig, ConfigRelease>;
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;
using FontSet = std::unique_ptr<FcFontSet, FontSetRelease>;
using CharSet = std::unique_ptr<FcCharSet, CharSetRelease>;

std::vector<std::string> strings_of(FcStrList* list) {
    std::vector<std::string> out;
    if (list == nullptr) return out;
    while (FcChar8* text = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(text));
    FcStrListDone(list);
    return out;
}

std::string string_of(FcPattern* pattern, const char* object, int index = 0) {
    FcChar8* text = nullptr;
    if (FcPatternGetString(pattern, object, index, &text) != FcResultMatch) return {};
    return reinterpret_cast<const char*>(text);
}

void add_time(std::string& text, const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        text += fmt::format("{} {}.{}\n", path.native(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    else
        text += path.native() + " -\n";
}

// The modification times of `dir` and every folder below it. Hand-written over readdir's entry types: the
// standard library's iterator builds a path for every file, half a second at 150,000 fonts.
void add_tree_times(std::string& text, const std::string& dir, int depth = 0) {
    DIR* stream = depth < 64 ? ::opendir(dir.c_str()) : nullptr;
    if (stream == nullptr) return;
    struct stat status {};
    if (::fstat(::dirfd(stream), &status) == 0)
        text += fmt::format("{} {}.{}\n", dir, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    std::vector<std::string> below;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (entry->d_type == DT_DIR && name != "." && name != "..")
            below.push_back(dir + "/" + entry->d_name);
    }
    ::closedir(stream);
    for (const auto& folder : below) add_tree_times(text, folder, depth + 1);
}

// What the choice depends on: the page's texts, and, as fontconfig itself decides when its caches are stale,
// the configuration's files and the modification times of every folder of the configured font folders.
std::string fingerprint(FcConfig* config) {
    std::string text = fmt::format("{}\n", kChoiceVersion);
    for (const auto& file : embedded_page_files())
        text += fmt::format("{} {}\n", file.path,
                            std::hash<std::string_view>{}(std::string_view(
                                reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size())));
    for (const auto& file : strings_of(FcConfigGetConfigFiles(config))) add_time(text, file);
    for (const auto& dir : strings_of(FcConfigGetFontDirs(config))) add_tree_times(text, dir);
    return text;
}

// A request as the page's text makes it: a family of the style sheet, or the characters of one script that a
// face must hold when the family lacks them, in one of the page's languages and weights.
Pattern page_pattern(FcConfig* config, std::span<const char* const> families, const FcCharSet* characters,
                     const char* language) {
    Pattern pattern(FcPatternCreate());
    for (const char* family : families)
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (characters != nullptr) FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters);
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    return pattern;
}

// The configuration's rules go by family and language: one substitution serves every weight.
Pattern weighted(const Pattern& substituted, int weight) {
    Pattern pattern(FcPatternDuplicate(substituted.get()));
    FcPatternDel(pattern.get(), FC_WEIGHT);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// The characters beyond ASCII of the page's files (its texts in every language), one set per script; emoji
// apart from the other common signs, as the web view asks for a colour face for them.
struct Script {
    int code;  // ICU's, or -1 for emoji
    CharSet characters;
};

std::vector<Script> page_scripts() {
    std::vector<std::pair<int, CharSet>> scripts;
    auto set_for = [&](int script) -> FcCharSet* {
        for (auto& [known, set] : scripts)
            if (known == script) return set.get();
        return scripts.emplace_back(script, CharSet(FcCharSetCreate())).second.get();
    };
    for (const auto& file : embedded_page_files()) {
        const auto* text = reinterpret_cast<const char*>(file.bytes.data());
        const auto length = static_cast<int32_t>(file.bytes.size());
        for (int32_t at = 0; at < length;) {
            UChar32 c = 0;
            U8_NEXT(text, at, length, c);
            if (c < 0x80) continue;
            UErrorCode error = U_ZERO_ERROR;
            int script = uscript_getScript(c, &error);
            if (script == USCRIPT_INHERITED) script = USCRIPT_COMMON;
            if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) script = -1;
            FcCharSetAddChar(set_for(script), static_cast<FcChar32>(c));
        }
    }
    std::vector<Script> sets;
    for (auto& [script, set] : scripts) sets.push_back({script, std::move(set)});
    return sets;
}

// Scripts that nearly every font writes: any of them could hold the characters, and those the patterns name
// are taken. Other scripts are held by few fonts, and all of them are weighed.
bool written_by_most(int script) {
    return script == USCRIPT_LATIN || script == USCRIPT_COMMON || script == USCRIPT_CYRILLIC ||
           script == USCRIPT_GREEK;
}

bool names_any(FcPattern* font, const std::unordered_set<std::string>& families) {
    for (int i = 0;; ++i) {
        const std::string family = string_of(font, FC_FAMILY, i);
        if (family.empty()) return false;
        if (families.contains(family)) return true;
    }
}

// The fonts that carry a family one of the patterns names.
FontSet named_fonts(FcFontSet* all, const std::vector<FcPattern*>& patterns) {
    std::unordered_set<std::string> families;
    for (FcPattern* pattern : patterns)
        for (int i = 0;; ++i) {
            std::string family = string_of(pattern, FC_FAMILY, i);
            if (family.empty()) break;
            families.insert(std::move(family));
        }
    FontSet named(FcFontSetCreate());
    for (int i = 0; i < all->nfont; ++i)
        if (names_any(all->fonts[i], families)) {
            FcPatternReference(all->fonts[i]);
            FcFontSetAdd(named.get(), all->fonts[i]);
        }
    return named;
}

// Folder, family and width: a family's faces that differ only in weight and slant.
using Face = std::tuple<std::string, std::string, int>;

Face face_of(FcPattern* font) {
    int width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    return {fs::path(string_of(font, FC_FILE)).parent_path().native(), string_of(font, FC_FAMILY), width};
}

// Fontconfig weighs a language above a family that an alias added: a face found under another name that lacks
// the language may lose to a face the patterns do not name. A face of the family asked for never does, and
// for characters the named faces are taken as they are: ranking every font for each script costs seconds.
bool may_lose_to_unnamed(FcPattern* pattern, FcPattern* font, const char* family) {
    if (family == nullptr || string_of(font, FC_FAMILY) == family) return false;
    FcChar8* language = nullptr;
    FcLangSet* languages = nullptr;
    if (FcPatternGetString(pattern, FC_LANG, 0, &language) != FcResultMatch ||
        FcLangGetCharSet(language) == nullptr)
        return false;  // a language fontconfig knows no orthography for
    return FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch ||
           FcLangSetHasLang(languages, language) != FcLangEqual;
}

// The files of the faces the page's text is drawn in, as the user's configuration matches them.
// The fonts of `named` that hold at least one of `characters`: a font that holds none ranks below every one
// that holds some, as the character set weighs before the family and the language.
FontSet covering(FcFontSet* named, const FcCharSet* characters) {
    FontSet out(FcFontSetCreate());
    for (int i = 0; i < named->nfont; ++i) {
        FcCharSet* held = nullptr;
        if (FcPatternGetCharSet(named->fonts[i], FC_CHARSET, 0, &held) == FcResultMatch &&
            FcCharSetIntersectCount(characters, held) > 0) {
            FcPatternReference(named->fonts[i]);
            FcFontSetAdd(out.get(), named->fonts[i]);
        }
    }
    return out;
}

// English is the page's first language and the one the names of fonts are shown in; another language counts
// for the characters its orthography shares, and one fontconfig knows no orthography for counts for all.
bool writes_with(const char* language, const FcCharSet* characters) {
    if (std::string_view(language) == "en") return true;
    const FcCharSet* orthography = FcLangGetCharSet(reinterpret_cast<const FcChar8*>(language));
    return orthography == nullptr || FcCharSetIntersectCount(orthography, characters) > 0;
}

struct Request {
    const char* family;  // asked for by name, or nullptr for the characters of a script
    std::size_t script;
    Pattern pattern;
};

// The files of the faces the page's text is drawn in, as the user's configuration matches them.
std::set<std::string> page_face_files(FcConfig* config) {
    std::vector<Request> requests;
    const std::vector<Script> scripts = page_scripts();
    for (const char* language : kLanguages)
        for (const char* family : kFamilies)
            requests.push_back(
                {family, 0,
                 weighted(page_pattern(config, {&family, 1}, nullptr, language), FC_WEIGHT_REGULAR)});
    // The faces that hold the characters the families lack, in each weight, as the page asks for them in the
    // languages that write with them; a family's own weights come with its regular face.
    for (std::size_t i = 0; i < kPageLanguages; ++i)
        for (std::size_t s = 0; s < scripts.size(); ++s) {
            if (!writes_with(kLanguages[i], scripts[s].characters.get())) continue;
            for (std::span<const char* const> list :
                 {std::span<const char* const>(kUiFamilies), std::span<const char* const>(kMonoFamilies)}) {
                const Pattern base = page_pattern(config, list, scripts[s].characters.get(), kLanguages[i]);
                for (int weight : kWeights) requests.push_back({nullptr, s, weighted(base, weight)});
            }
        }
    std::vector<FcPattern*> patterns;
    for (const auto& request : requests) patterns.push_back(request.pattern.get());
    FcFontSet* all = FcConfigGetFonts(config, FcSetSystem);
    if (all == nullptr) return {};
    // Matching weighs the family before what these patterns hold besides: the best of the fonts they name is
    // fontconfig's own answer, found without ranking every installed font for each pattern.
    FontSet named = named_fonts(all, patterns);
    std::vector<FontSet> holding;
    for (const auto& script : scripts)
        holding.push_back(
            covering(written_by_most(script.code) ? named.get() : all, script.characters.get()));
    std::set<Face> chosen;
    for (const auto& request : requests) {
        FcResult result = FcResultNoMatch;
        FcFontSet* sets[] = {request.family != nullptr ? named.get() : holding[request.script].get()};
        Pattern match(sets[0]->nfont > 0 ? FcFontSetMatch(config, sets, 1, request.pattern.get(), &result)
                                         : nullptr);
        if (match && may_lose_to_unnamed(request.pattern.get(), match.get(), request.family)) match.reset();
        if (!match) match.reset(FcFontMatch(config, request.pattern.get(), &result));
        if (match) chosen.insert(face_of(match.get()));
    }
    // Each chosen family's other weights and slants of the same width, from the matched face's own folder.
    std::set<std::string> files;
    for (int i = 0; i < all->nfont; ++i)
        if (chosen.contains(face_of(all->fonts[i]))) files.insert(string_of(all->fonts[i], FC_FILE));
    return files;
}

std::string markup(const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// The user's own configuration gives the rules (aliases, hinting, the user's preferences); its font folders
// are reset to the one folder of links. The own cache folder comes first, so fontconfig writes there.
std::string config_text(const fs::path& folder, const std::string& user_config) {
    return fmt::format(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <cachedir>{}</cachedir>\n  <include ignore_missing=\"yes\">{}</include>\n  <reset-dirs/>\n"
        "  <dir>{}</dir>\n</fontconfig>\n",
        markup((folder / "cache").native()), markup(user_config), markup((folder / "faces").native()));
}

// The main file of `config`; asked of no configuration, fontconfig would load its own, with every font.
std::string user_config_file(FcConfig* config) {
    FcChar8* name = FcConfigGetFilename(config, nullptr);
    if (name == nullptr) return "/etc/fonts/fonts.conf";
    std::string out = reinterpret_cast<const char*>(name);
    FcStrFree(name);
    return out;
}

// The configured font folders that the system keeps, none in the user's home folder.
std::vector<std::string> system_dirs(FcConfig* config) {
    const std::string home = g_get_home_dir();
    std::vector<std::string> dirs;
    for (auto& dir : strings_of(FcConfigGetFontDirs(config)))
        if (dir != home && !dir.starts_with(home + "/")) dirs.push_back(std::move(dir));
    return dirs;
}

std::string first_start_text(const fs::path& root, const std::vector<std::string>& dirs,
                             const std::string& user_config) {
    std::string listed;
    for (const auto& dir : dirs) listed += fmt::format("  <dir>{}</dir>\n", markup(dir));
    return fmt::format(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <cachedir>{}</cachedir>\n  <include ignore_missing=\"yes\">{}</include>\n  <reset-dirs/>\n{}"
        "</fontconfig>\n",
        markup((root / "first-start-cache").native()), markup(user_config), listed);
}

// Written under a name of its own, then renamed over the old one: a start never reads half of it.
bool write_whole(const fs::path& path, const std::string& text) {
    const fs::path part = path.native() + fmt::format("{}{}", kPart, ::getpid());
    {
        std::ofstream out(part);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code error;
    fs::rename(part, path, error);
    if (error) fs::remove(part, error);
    return !error;
}

// The links and fonts.conf in a folder of their own, renamed into place whole: a start never sees half of it.
bool write_folder(const fs::path& folder, const std::set<std::string>& files,
                  const std::string& user_config) {
    const fs::path part = folder.native() + fmt::format("{}{}", kPart, ::getpid());
    std::error_code error;
    fs::remove_all(part, error);
    if (!fs::create_directories(part / "faces", error)) return false;
    int number = 0;
    for (const auto& file : files) {
        fs::create_symlink(
            file, part / "faces" / fmt::format("{:03}-{}", number++, fs::path(file).filename().native()),
            error);
        if (error) return false;
    }
    std::ofstream(part / "fonts.conf") << config_text(folder, user_config);
    fs::rename(part, folder, error);
    if (error) fs::remove_all(part, error);  // another start made the same folder first
    return fs::exists(folder / "fonts.conf", error);
}

// Runs in a child process: loading every installed font costs the memory of all their caches, which the
// window's process must not keep as its peak. It also builds the cache of the page's faces for later starts.
int make_folder(const fs::path& folder, const std::string& user_config) {
    Config user(FcInitLoadConfigAndFonts());
    if (!user) return 2;
    const std::set<std::string> files = page_face_files(user.get());
    user.reset();
    if (files.empty() || !write_folder(folder, files, user_config)) return 3;
    Config own(FcConfigCreate());
    const std::string own_config = (folder / "fonts.conf").native();
    if (!FcConfigParseAndLoad(own.get(), reinterpret_cast<const FcChar8*>(own_config.c_str()), FcTrue))
        return 4;
    FcConfigBuildFonts(own.get());
    return 0;
}

std::expected<void, std::string> make_in_child(const fs::path& folder, const std::string& user_config) {
    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(os_error_text(errno));
    if (pid == 0) ::_exit(make_folder(folder, user_config));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::unexpected(os_error_text(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return std::unexpected(WIFEXITED(status)
                               ? fmt::format("choosing the faces ended with status {}", WEXITSTATUS(status))
                               : std::string("choosing the faces was killed"));
}

// One start chooses the faces at a time: a later start within the hour leaves them to it.
bool claim(const fs::path& marker) {
    std::error_code error;
    const auto written = fs::last_write_time(marker, error);
    if (!error && written > fs::file_time_type::clock::now() - std::chrono::hours(1)) return false;
    fs::remove(marker, error);
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Makes the folder in a process of its own that outlives this start, at a low priority; the next start uses
// it.
void make_in_background(const fs::path& folder, const std::string& user_config) {
    const fs::path marker = folder.native() + ".choosing";
    if (!claim(marker)) return;
    const pid_t pid = ::fork();
    if (pid != 0) {
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        return;
    }
    if (::fork() != 0) ::_exit(0);
    ::setsid();
    ::nice(10);
    const int status = make_folder(folder, user_config);
    std::error_code error;
    fs::remove(marker, error);
    ::_exit(status);
}

// The complete configurations of earlier starts, newest first.
std::vector<fs::path> earlier_folders(const fs::path& root) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.path().filename().native().find(kPart) != std::string::npos) continue;
        const auto written = fs::last_write_time(entry.path() / "fonts.conf", error);
        if (!error) found.emplace_back(written, entry.path());
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    std::vector<fs::path> folders;
    for (auto& [written, folder] : found) folders.push_back(std::move(folder));
    return folders;
}

// Another window may still run with an earlier configuration: the two newest besides `keep` stay, and so does
// a folder still being made, unless it was left over an hour ago.
void remove_old(const fs::path& root, const fs::path& keep) {
    std::error_code error;
    int kept = 0;
    for (const auto& folder : earlier_folders(root))
        if (folder != keep && ++kept > 2) fs::remove_all(folder, error);
    const auto left_before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::directory_iterator(root, error))
        if (entry.path().filename().native().find(kPart) != std::string::npos &&
            fs::last_write_time(entry.path(), error) < left_before && !error)
            fs::remove_all(entry.path(), error);
}

}  // namespace

std::expected<std::string, std::string> prepare_page_fonts() {
    Config user(FcInitLoadConfig());
    if (!user) return std::unexpected(std::string("the font configuration could not be read"));
    const std::string key = fingerprint(user.get());
    const std::vector<std::string> system = system_dirs(user.get());
    const std::string user_config = user_config_file(user.get());
    user.reset();
    const fs::path root = fs::path(g_get_user_cache_dir()) / "kernwell" / "page-fonts";
    const fs::path folder = root / fmt::format("{:016x}", std::hash<std::string>{}(key));
    std::error_code error;
    if (fs::exists(folder / "fonts.conf", error)) {
        remove_old(root, folder);
        return (folder / "fonts.conf").native();
    }
    fs::create_directories(root, error);
    // The fonts changed since the last start: its faces serve this start while new ones are chosen.
    if (const auto earlier = earlier_folders(root); !earlier.empty()) {
        make_in_background(folder, user_config);
        return (earlier.front() / "fonts.conf").native();
    }
    // The first start: the system's fonts serve while the faces are chosen, which means reading every font.
    const fs::path first = root / "first-start.conf";
    if (write_whole(first, first_start_text(root, system, user_config))) {
        make_in_background(folder, user_config);
        return first.native();
    }
    if (auto made = make_in_child(folder, user_config); !made) return std::unexpected(made.error());
    return (folder / "fonts.conf").native();
}

}  // namespace kernwell
