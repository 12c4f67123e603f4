#pragma once

#include <expected>
#include <map>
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
    // Of these files, the one fontconfig gives an application that asks for this family and style, or
    // nothing. Only the candidates' faces are weighed, in fontconfig's own order, so the cost follows their
    // number and not that of every installed font.
    std::optional<std::string> served(const std::string& family, const std::string& style,
                                      const std::vector<std::string>& candidates) const;

    // Destroys the FcConfig, which the header keeps opaque.
    struct Release {
        void operator()(void* config) const;
    };

  private:
    std::unique_ptr<void, Release> config_;
    std::set<std::string> files_;
    std::map<std::string, std::vector<int>> faces_;  // file to its places in the configuration's font set
    std::vector<std::string> folders_;
};

}  // namespace kernwell
