// Prints the copy records of one locale as indented JSON, for reading the texts as the
// interface receives them: print_copy [language tag] [--no-polish].
#include <iostream>
#include <string>
#include <string_view>

#include "core/copy/recording.h"
#include "core/copy/settings_copy_record.h"
#include "core/copy/shell.h"
#include "core/copy/status_records.h"
#include "core/json/write.h"

namespace {

using namespace quendrile;
using namespace quendrile::copy;

// Writes the table as one member of the object that is open in `w`, so the caller must have begun
// an object and not ended it. Members keep the table's row order.
void write_table(json::Writer& w, std::string_view name, const CopyTable& table) {
  w.key(name).begin_object();
  for (const Entry& e : table) w.key(e.key).string(e.text);
  w.end_object();
}

}  // namespace

// Options and the tag may come in any order, and the last of several tags wins. Any other argument
// starting with "-" ends the run with status 2 before anything reaches standard output.
int main(int argc, char** argv) {
  std::string tag = "en";
  bool cloud_polish = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--no-polish") {
      cloud_polish = false;
    } else if (arg.starts_with("-")) {
      std::cerr << "usage: print_copy [language tag] [--no-polish]\n";
      return 2;
    } else {
      tag = arg;
    }
  }
  const Locale locale = Locale::from_tag(tag);
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.key("locale").string(locale.code());
  w.key("settings");
  // The record writes the value that belongs to the key just written, so each key and write pair
  // must stay together. --no-polish affects this record alone.
  SettingsCopyOut::json_record().write(w, SettingsCopyOut::of(locale, cloud_polish));
  w.key("live");
  LiveStatusOut::json_record().write(w, LiveStatusOut::of(locale));
  w.key("menu");
  MenuOut::json_record().write(w, MenuOut::of(locale));
  w.key("notices");
  NoticeOut::json_record().write(w, NoticeOut::of(locale));
  write_table(w, "recording", recording_copy(locale));
  write_table(w, "shell", shell_copy(locale));
  write_table(w, "keyboard", keyboard_copy(locale));
  write_table(w, "keyboard_keys", keyboard_key_labels(locale));
  w.end_object();
  std::cout << w.text() << "\n";
  return 0;
}
