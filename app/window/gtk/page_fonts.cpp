#include "app/window/gtk/page_fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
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

// The style sheet's families (--font-ui, --font-mono) and the emoji its texts hold.
constexpr std::array kFamilies = {"Segoe UI",   "system-ui", "Inter",     "Cairo",
                                  "sans-serif", "Consolas",  "monospace", "emoji"};
// The page's fourteen languages, then scripts that the names of fonts in a report are often written in.
constexpr std::array kLanguages = {"en", "ar", "fa", "ur", "hi", "it", "de", "fr", "es", "tr", "ru",
                                   "ja", "zh", "ko", "el", "he", "th", "hy", "ka", "bn", "ta"};
constexpr std::size_t kPageLanguages = 14;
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

// What the choice depends on, as fontconfig itself decides when its caches are stale: the configuration's
// files and the modification times of every folder of the configured font folders.
std::string fingerprint(FcConfig* config) {
    std::string text = fmt::format("{}\n", kChoiceVersion);
    for (const auto& file : strings_of(FcConfigGetConfigFiles(config))) add_time(text, file);
    for (const auto& dir : strings_of(FcConfigGetConfigDirs(config))) {
        add_time(text, dir);
        std::error_code error;
        fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->symlink_status(error).type() == fs::file_type::directory) add_time(text, it->path());
    }
    return text;
}

// A request as the page's text makes it: a family of the style sheet, or the characters of one script that a
// face must hold when the family lacks them, in one of the page's languages.
Pattern page_pattern(FcConfig* config, const char* family, const FcCharSet* characters,
                     const char* language) {
    Pattern pattern(FcPatternCreate());
    if (family != nullptr)
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (characters != nullptr) FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters);
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// The characters beyond ASCII of the page's files (its texts in every language), one set per script; emoji
// apart from the other common signs, as the web view asks for a colour face for them.
std::vector<CharSet> page_scripts() {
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
    std::vector<CharSet> sets;
    for (auto& [script, set] : scripts) sets.push_back(std::move(set));
    return sets;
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
std::set<std::string> page_face_files(FcConfig* config) {
    std::vector<std::pair<const char*, Pattern>> asked;  // the family asked for, if any, and the pattern
    const std::vector<CharSet> scripts = page_scripts();
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        for (const char* family : kFamilies)
            asked.emplace_back(family, page_pattern(config, family, nullptr, kLanguages[i]));
        // The faces that hold the characters the families lack, as the page asks for them in its languages.
        if (i < kPageLanguages)
            for (const auto& script : scripts)
                asked.emplace_back(nullptr, page_pattern(config, nullptr, script.get(), kLanguages[i]));
    }
    std::vector<FcPattern*> patterns;
    for (const auto& [family, pattern] : asked) patterns.push_back(pattern.get());
    FcFontSet* all = FcConfigGetFonts(config, FcSetSystem);
    if (all == nullptr) return {};
    // Matching weighs the family before what these patterns hold besides: the best of the fonts they name is
    // fontconfig's own answer, found without ranking every installed font for each pattern.
    FontSet named = named_fonts(all, patterns);
    std::set<Face> chosen;
    for (const auto& [family, pattern] : asked) {
        FcResult result = FcResultNoMatch;
        FcFontSet* sets[] = {named.get()};
        Pattern match(named->nfont > 0 ? FcFontSetMatch(config, sets, 1, pattern.get(), &result) : nullptr);
        if (match && may_lose_to_unnamed(pattern.get(), match.get(), family)) match.reset();
        if (!match) match.reset(FcFontMatch(config, pattern.get(), &result));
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

std::string user_config_file() {
    FcChar8* name = FcConfigFilename(nullptr);
    if (name == nullptr) return "/etc/fonts/fonts.conf";
    std::string out = reinterpret_cast<const char*>(name);
    FcStrFree(name);
    return out;
}

// The links and fonts.conf in a folder of their own, renamed into place whole: a start never sees half of it.
bool write_folder(const fs::path& folder, const std::set<std::string>& files,
                  const std::string& user_config) {
    const fs::path part = folder.native() + fmt::format(".part-{}", ::getpid());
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
int make_folder(const fs::path& folder) {
    const std::string user_config = user_config_file();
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

std::expected<void, std::string> make_in_child(const fs::path& folder) {
    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(os_error_text(errno));
    if (pid == 0) ::_exit(make_folder(folder));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::unexpected(os_error_text(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return std::unexpected(WIFEXITED(status)
                               ? fmt::format("choosing the faces ended with status {}", WEXITSTATUS(status))
                               : std::string("choosing the faces was killed"));
}

// Folders of earlier configurations; one still in use by a running window keeps its faces, which are open.
void remove_others(const fs::path& root, const fs::path& keep) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error))
        if (entry.path() != keep) fs::remove_all(entry.path(), error);
}

}  // namespace

std::expected<std::string, std::string> prepare_page_fonts() {
    Config user(FcInitLoadConfig());
    if (!user) return std::unexpected(std::string("the font configuration could not be read"));
    const std::string key = fingerprint(user.get());
    user.reset();
    const fs::path root = fs::path(g_get_user_cache_dir()) / "kernwell" / "page-fonts";
    const fs::path folder = root / fmt::format("{:016x}", std::hash<std::string>{}(key));
    std::error_code error;
    if (!fs::exists(folder / "fonts.conf", error)) {
        fs::create_directories(root, error);
        if (auto made = make_in_child(folder); !made) return std::unexpected(made.error());
        remove_others(root, folder);
    }
    return (folder / "fonts.conf").native();
}

}  // namespace kernwell
