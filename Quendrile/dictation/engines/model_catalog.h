// The one Whisper model the application uses: its file name, where the file is (installed
// with the application, else in the user's model folder) and where it is downloaded from.
//
// The installed copy: on Linux the application's "bundle resources" are the data folder
// installed beside the executable's folder, <prefix>/share/quendrile for <prefix>/bin/Quendrile;
// the model is looked up in its "models" subfolder, then at its top.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendrile::dictation {

class ModelCatalog {
 public:
  struct Model {
    std::string file;
    bool multilingual = false;
    int approximateMB = 0;
    friend bool operator==(const Model&, const Model&) = default;
  };

  static const Model bundled;
  static const Model large;

  // Every name answers the one model.
  static Model model(std::string_view name = {});
  // .quendrile/models in the user's home folder, whether or not it exists.
  static std::filesystem::path directory();
  // The installed copy under `resources` (default: the installed data folder, see above).
  static std::optional<std::filesystem::path> bundledPath(
      std::string_view name = {}, const std::filesystem::path& resources = resourcesFolder());
  // The installed copy when there is one, otherwise the file in directory().
  static std::filesystem::path path(std::string_view name = {},
                                    const std::filesystem::path& resources = resourcesFolder());
  static bool isPresent(std::string_view name = {},
                        const std::filesystem::path& resources = resourcesFolder());
  static bool isBundled(std::string_view name = {},
                        const std::filesystem::path& resources = resourcesFolder());
  static std::string downloadURL(std::string_view name = {});

  // The installed data folder beside the executable (see above); empty when the executable's
  // path cannot be read.
  static std::filesystem::path resourcesFolder();
};

}  // namespace quendrile::dictation
