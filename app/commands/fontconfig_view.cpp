#include "app/commands/fontconfig_view.h"

#include <fontconfig/fontconfig.h>

namespace kernwell {
namespace {

std::string text_of(const FcChar8* text) { return reinterpret_cast<const char*>(text); }

FcConfig* config_of(const std::unique_ptr<void, FontconfigView::Release>& config) {
    return static_cast<FcConfig*>(config.get());
}

}  // namespace

void FontconfigView::Release::operator()(void* config) const {
    FcConfigDestroy(static_cast<FcConfig*>(config));
}

std::expected<FontconfigView, std::string> FontconfigView::load() {
    FontconfigView view;
    view.config_.reset(FcInitLoadConfigAndFonts());
    FcConfig* config = config_of(view.config_);
    if (config == nullptr) return std::unexpected(std::string("fontconfig could not load the configuration"));
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (fonts == nullptr) return std::unexpected(std::string("fontconfig could not list the fonts"));
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
            view.files_.insert(text_of(file));
    }
    FcFontSetDestroy(fonts);
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(dirs)) view.folders_.push_back(text_of(dir));
        FcStrListDone(dirs);
    }
    return view;
}

std::optional<std::string> FontconfigView::served(const std::string& family, const std::string& style) const {
    FcConfig* config = config_of(config_);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    std::optional<std::string> file;
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
        file = text_of(path);
    if (match != nullptr) FcPatternDestroy(match);
    return file;
}

}  // namespace kernwell
