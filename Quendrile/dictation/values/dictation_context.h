// What the dictations of one owner read besides their audio: the vocabulary that recognition
// favours, the dictionary replacements and snippet rules of the text tools, the user's
// application-context maps and the front application. The owner (the bridge) keeps one and
// hands it to its sessions, text tools and clients, which read it as a snapshot from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quendrile/dictation/values/app_context.h"
#include "core/cleanup/cleanup.h"
#include "core/snippets/snippets.h"
#include "platform/dispatch/guarded.h"

namespace quendrile::dictation {

struct DictationContext {
  std::vector<std::string> vocabulary;
  std::vector<cleanup::Replacement> replacements;
  std::vector<snippets::SnippetRule> snippetRules;
  AppContext appContext;
  FrontApp frontApp;

  // The category of the application in front.
  AppCategory frontCategory() const { return appContext.category(frontApp.current()); }
};

// One owner's context, replaced whole: a reader keeps the snapshot it took while the owner
// writes the next one.
class SharedDictationContext {
 public:
  std::shared_ptr<const DictationContext> snapshot() const { return value_.get(); }
  // Publishes what `change` makes of a copy of the present context.
  void update(const std::function<void(DictationContext&)>& change);

 private:
  dispatch::Guarded<std::shared_ptr<const DictationContext>> value_{
      std::make_shared<const DictationContext>()};
};

}  // namespace quendrile::dictation
