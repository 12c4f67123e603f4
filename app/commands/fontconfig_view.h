#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// fontconfig as an application starting now sees it: the user's configuration (HOME and the XDG variables as
// they are now) loaded into a fresh FcConfig of its own, with its fonts.
namespace kernwell {

class FontconfigView {
  public:
    static std::expected<FontconfigView, std::string> load();

    // Every font file FcFontList offers.
    const std::set<std::string>& files() const { return files_; }
    // The folders fontconfig reads fonts from, as its configuration names them.
    const std::vector<std::string>& font_folders() const { return folders_; }
    // The file fontconfig matches first for this family and style, or nothing.
    std::optional<std::string> served(const std::string& family, const std::string& style) const;

    // Destroys the FcConfig, which the header keeps opaque.
    struct Release {
        void operator()(void* config) const;
    };

  private:
    std::unique_ptr<void, Release> config_;
    std::set<std::string> files_;
    std::vector<std::string> folders_;
};

}  // namespace kernwell
