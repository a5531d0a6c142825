/*
 * Holds the boot screens' texts in five languages and picks from them by language tag. Both
 * lookups cut the tag down to its lower-case first subtag, scan a fixed table for an exact match
 * and fall back to the table's first entry, so every tag gets an answer, even an empty one.
 */
#include "interface/app/boot_copy.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quendrile::app {

namespace {

// The English row must stay first, because forTag falls back to it. The damaged-library texts
// replace only the first {path} and {reason} they find, so a translation must spell each marker
// the same way and use it once.
const std::array<std::pair<std::string_view, BootCopy>, 5> kRows{{
    {"en",
     {"Quendrile could not start", "Something did not load",
      "The app could not read its local data.", "Try again",
      "Quendrile cannot read its library at {path}. The file is damaged or is not a Quendrile "
      "library. Starting a new library keeps this file beside it, renamed with the date and time.",
      "Start with a new library",
      "The damaged library could not be moved aside, so it was left as it is: {reason}"}},
    {"ko",
     {"Quendrile 를 시작하지 못했습니다", "불러오지 못한 것이 있습니다",
      "앱이 이 컴퓨터에 저장된 데이터를 읽지 못했습니다.", "다시 시도",
      "{path} 에 있는 라이브러리를 읽을 수 없습니다. 파일이 손상되었거나 Quendrile 라이브러리가 "
      "아닙니다. 새 라이브러리로 시작하면 이 파일은 날짜와 시간이 붙은 이름으로 같은 폴더에 "
      "보관됩니다.",
      "새 라이브러리로 시작", "손상된 라이브러리를 옮기지 못해 그대로 두었습니다: {reason}"}},
    {"ja",
     {"Quendrile を起動できませんでした", "読み込めなかったものがあります",
      "このコンピュータに保存されたデータを読み込めませんでした。", "もう一度",
      "{path} にあるライブラリを読み込めません。ファイルが壊れているか、Quendrile のライブラリでは"
      "ありません。新しいライブラリで始めると、このファイルは日時を付けた名前で同じフォルダに"
      "残されます。",
      "新しいライブラリで始める",
      "壊れたライブラリを移動できなかったため、そのまま残しました: {reason}"}},
    {"zh",
     {"无法启动 Quendrile", "有内容没能加载", "应用没能读取这台电脑上保存的数据。", "重试",
      "无法读取位于 {path} 的资料库。该文件已损坏，或不是 Quendrile 资料库。使用新资料库开始时，"
      "此文件会以日期和时间重新命名，保留在同一文件夹中。",
      "使用新资料库开始", "无法移开损坏的资料库，已保持原样：{reason}"}},
    {"es",
     {"Quendrile no ha podido arrancar", "Algo no se ha cargado",
      "La app no ha podido leer sus datos en este ordenador.", "Reintentar",
      "Quendrile no puede leer su biblioteca en {path}. El archivo está dañado o no es una "
      "biblioteca de Quendrile. Si empiezas con una biblioteca nueva, este archivo se conserva en "
      "la misma carpeta, renombrado con la fecha y la hora.",
      "Empezar con una biblioteca nueva",
      "No se ha podido apartar la biblioteca dañada y se ha dejado como estaba: {reason}"}},
}};

}  // namespace

// "zh_CN" and "zh-Hans" both give "zh", and "EN-us" gives "en". Without a separator the cut is
// npos, and substr then takes the whole tag.
std::string languageOfTag(std::string_view languageTag) {
  const auto cut = languageTag.find_first_of("-_");
  std::string language(languageTag.substr(0, cut));
  // ASCII only: language subtags are ASCII letters, and other bytes must stay as they are.
  std::transform(language.begin(), language.end(), language.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return language;
}

// The reference points into kRows and stays valid for the life of the process. "pt-BR" matches no
// row and gets the English texts.
const BootCopy& BootCopy::forTag(std::string_view languageTag) {
  const std::string language = languageOfTag(languageTag);
  for (const auto& [code, copy] : kRows) {
    if (code == language) return copy;
  }
  return kRows.front().second;
}

// The answer is the table's own view, not a slice of the argument, so it may outlive the tag it
// was chosen for.
std::string_view appLocaleFor(std::string_view languageTag) {
  const std::string language = languageOfTag(languageTag);
  for (std::string_view locale : kSupportedLocales) {
    if (locale == language) return locale;
  }
  return kSupportedLocales[0];
}

}  // namespace quendrile::app
