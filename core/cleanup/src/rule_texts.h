// The clean-up's rule files, compiled into the library as constant UTF-8 texts.
// The table is generated at build time from the .txt files in rules/.
#pragma once

#include <string_view>
#include <vector>

namespace quendrile::cleanup {

struct EmbeddedRuleText {
  std::string_view file_name;
  std::string_view text;
};

// Every rule file, in a fixed order.
const std::vector<EmbeddedRuleText>& embedded_rule_texts();

// The text of the rule file `file_name`; empty when there is no such file.
std::string_view rule_text(std::string_view file_name);

}  // namespace quendrile::cleanup
