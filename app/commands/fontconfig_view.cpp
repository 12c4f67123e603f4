/*
 * Loads a separate FcConfig and answers from it which font files are listed and which of some
 * candidates would be served. load() walks the system font set once and notes under each file path
 * the indices of its patterns. served() turns candidate paths back into patterns through those
 * indices, so they hold only for the font set of the same FcConfig, which the view owns.
 */
#include "app/commands/fontconfig_view.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "core/child_environment.h"

namespace kernwell {
namespace {

std::string text_of(const FcChar8* text) { return reinterpret_cast<const char*>(text); }

FcConfig* config_of(const std::unique_ptr<void, FontconfigView::Release>& config) {
    return static_cast<FcConfig*>(config.get());
}

// The user's own configuration, also in the window, whose FONTCONFIG_FILE names the page's faces only.
FcConfig* user_config_and_fonts() {
    // FcInitLoadConfigAndFonts loads and builds in one call; the steps below do so separately in
    // order to name the file to start from.
    const auto user = user_fontconfig_file();
    if (!user) return FcInitLoadConfigAndFonts();
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return nullptr;
    // An empty value: the user had none, and fontconfig's own fonts.conf is found on its configuration path.
    const std::string file = user->empty() ? "fonts.conf" : *user;
    // FcTrue makes a missing file count as a failure instead of being passed over.
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        // No Release guards the config yet, so this path has to destroy it itself.
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

}  // namespace

void FontconfigView::Release::operator()(void* config) const {
    FcConfigDestroy(static_cast<FcConfig*>(config));
}

std::expected<FontconfigView, std::string> FontconfigView::load() {
    FontconfigView view;
    // Ownership is taken before the checks, so the error returns below free the config through
    // Release.
    view.config_.reset(user_config_and_fonts());
    FcConfig* config = config_of(view.config_);
    if (config == nullptr) return std::unexpected(std::string("fontconfig could not load the configuration"));
    // The configuration's own font set is what FcFontList lists (its rules already applied), without a copy
    // of every pattern: with 150,000 fonts installed that copy cost more than loading the configuration.
    FcFontSet* system = FcConfigGetFonts(config, FcSetSystem);
    if (system == nullptr) return std::unexpected(std::string("fontconfig could not list the fonts"));
    for (int i = 0; i < system->nfont; ++i) {
        FcChar8* file = nullptr;
        // The string belongs to the pattern, hence the copies made through text_of. A pattern
        // without a file name is skipped.
        if (FcPatternGetString(system->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
            continue;
        auto& faces = view.faces_[text_of(file)];
        // A font collection has one pattern per face, so its path can come up again: patterns 4
        // and 5 of one file give {4, 5} in faces_ and a single entry in files_. The end() is only
        // a hint for the insertion.
        if (faces.empty()) view.files_.insert(view.files_.end(), text_of(file));
        faces.push_back(i);
    }
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(dirs)) view.folders_.push_back(text_of(dir));
        FcStrListDone(dirs);
    }
    return view;
}

std::optional<std::string> FontconfigView::served(const std::string& family, const std::string& style,
                                                  const std::vector<std::string>& candidates) const {
    FcConfig* config = config_of(config_);
    FcFontSet* system = FcConfigGetFonts(config, FcSetSystem);
    if (system == nullptr) return std::nullopt;
    std::vector<int> places;
    for (const auto& file : candidates)
        if (auto found = faces_.find(file); found != faces_.end())
            places.insert(places.end(), found->second.begin(), found->second.end());
    if (places.empty()) return std::nullopt;
    // Puts the faces back in the font set's order, whatever order the candidates came in: {7, 8}
    // and {2} become 2, 7, 8. Between equally good matches the earlier one wins.
    std::sort(places.begin(), places.end());
    FcFontSet* set = FcFontSetCreate();
    for (const int place : places) {
        // FcFontSetDestroy drops one reference per pattern; without this extra one it would take
        // away the reference held by the configuration.
        FcPatternReference(system->fonts[place]);
        FcFontSetAdd(set, system->fonts[place]);
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    // The configuration's substitutions go first, and the defaults then fill in what is still
    // unset; FcFontSetMatch expects both to be done.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontSetMatch(config, &set, 1, pattern, &result);
    FcPatternDestroy(pattern);
    std::optional<std::string> file;
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
        file = text_of(path);
    // The match is a new pattern owned here, and path points into it, so the text is copied before
    // this call.
    if (match != nullptr) FcPatternDestroy(match);
    FcFontSetDestroy(set);
    return file;
}

}  // namespace kernwell
