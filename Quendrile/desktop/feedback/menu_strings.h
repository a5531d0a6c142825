// The words of the native surfaces (status menu, application menu, fix-a-word panel, live
// status texts), built from the map the interface pushes, with the core's English texts of
// this system (core/copy) until the first push.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quendrile::desktop {

class MenuStrings {
 public:
  using Map = std::map<std::string, std::string, std::less<>>;

  // Every field takes the map's text for its key when that text is present and not empty,
  // else the core's English text of that key. An empty map gives the English texts throughout.
  explicit MenuStrings(Map map = {});

  std::string open;
  std::string pasteLast;
  std::string quit;
  std::string language;
  std::string processing;
  std::string verbatim;
  std::string cleaned;
  std::string polish;
  std::string about;
  std::string checkUpdates;
  std::string settings;
  std::string hide;
  std::string hideOthers;
  std::string undo;
  std::string redo;
  std::string help;
  std::string privacy;
  std::string undoPolish;
  std::string fixWord;
  std::string fixWordTitle;
  std::string fixWordApply;
  std::string fixWordCancel;
  // The menu bar's titles, words of the settings copy that the interface pushes with the rest.
  std::string fileMenu;
  std::string editMenu;
  std::string helpMenu;
  // "Recording", said with the elapsed time while a meeting is recorded (a word of the
  // recording copy).
  std::string recording;
  // Whether the build offers AI polish (the pushed "polish_offered" is "false" when it has no
  // relay address); offered until a push says otherwise.
  bool polishOffered = true;
  std::string tipIdle;  // always the product name
  std::string tipListening;
  std::string tipProblem;
  Map liveCopy;  // the whole pushed map, source of live()

  // The live status text of `key`: the map's "live_<key>" text when present and not empty,
  // else the core's English text of the keys the surfaces show, else (any other key)
  // tipProblem.
  std::string live(std::string_view key) const;
};

}  // namespace quendrile::desktop
