#include "interface/app/boot_copy.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quendrile::app {

namespace {

const std::array<std::pair<std::string_view, BootCopy>, 5> kRows{{
    {"en",
     {"Quendrile could not start", "Something did not load",
      "The app could not read its local data.", "Try again"}},
    {"ko",
     {"Quendrile 를 시작하지 못했습니다", "불러오지 못한 것이 있습니다",
      "앱이 이 컴퓨터에 저장된 데이터를 읽지 못했습니다.", "다시 시도"}},
    {"ja",
     {"Quendrile を起動できませんでした", "読み込めなかったものがあります",
      "このコンピュータに保存されたデータを読み込めませんでした。", "もう一度"}},
    {"zh", {"无法启动 Quendrile", "有内容没能加载", "应用没能读取这台电脑上保存的数据。", "重试"}},
    {"es",
     {"Quendrile no ha podido arrancar", "Algo no se ha cargado",
      "La app no ha podido leer sus datos en este ordenador.", "Reintentar"}},
}};

}  // namespace

std::string languageOfTag(std::string_view languageTag) {
  const auto cut = languageTag.find_first_of("-_");
  std::string language(languageTag.substr(0, cut));
  // ASCII only: language subtags are ASCII letters, and other bytes must stay as they are.
  std::transform(language.begin(), language.end(), language.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return language;
}

const BootCopy& BootCopy::forTag(std::string_view languageTag) {
  const std::string language = languageOfTag(languageTag);
  for (const auto& [code, copy] : kRows) {
    if (code == language) return copy;
  }
  return kRows.front().second;
}

std::string_view appLocaleFor(std::string_view languageTag) {
  const std::string language = languageOfTag(languageTag);
  for (std::string_view locale : kSupportedLocales) {
    if (locale == language) return locale;
  }
  return kSupportedLocales[0];
}

}  // namespace quendrile::app
