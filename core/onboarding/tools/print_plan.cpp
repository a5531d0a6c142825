// Prints the readiness plan answer of one request as indented JSON, members in answer order:
// print_plan ['{"platform":"macos"}']. A refused request prints its failure text and exits 1.
#include <iostream>
#include <string>

#include "core/json/read.h"
#include "core/json/write.h"
#include "core/onboarding/plan_answer.h"

int main(int argc, char** argv) {
  using namespace quendrile;
  if (argc > 2) {
    std::cerr << "usage: print_plan [request JSON]\n";
    return 2;
  }
  const std::string request = argc == 2 ? argv[1] : R"({"platform":"macos"})";
  const auto answer = onboarding::onboarding_plan_json(request);
  if (!answer) {
    std::cerr << answer.error() << "\n";
    return 1;
  }
  std::cout << json::write_pretty(json::parse_ordered_tree(*answer)) << "\n";
  return 0;
}
