// The vocabulary part of the interface's state: the dictionary terms and snippets of the
// current language, the suggestions drawn from meeting titles, the corrections learned in the
// native panel and the vocabulary push to the native shell. Announces through changed()
// (state_part.h).
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/store_records.h"
#include "interface/state/state_part.h"

namespace quendrile::ui::state {

class VocabularyState : public StatePart {
  Q_OBJECT

 public:
  // Answers the channel's corrections while it lives.
  VocabularyState(StateContext& context, const StateParts& parts, QObject* parent = nullptr);
  ~VocabularyState() override;

  // --- Dictionary and snippets ---
  // Store failures reach the caller; nothing changes before the store write succeeded.
  // `language` names the language to store for while dictation detects the language.
  QCoro::Task<> addTerm(std::string term, std::optional<std::string> reading = std::nullopt,
                        std::optional<std::string> language = std::nullopt,
                        std::optional<std::string> replaces = std::nullopt);
  QCoro::Task<> removeTerm(std::int64_t id);
  QCoro::Task<> addSnippet(std::string trigger, std::string body);
  QCoro::Task<> removeSnippet(std::int64_t id);
  // Teaches the dictionary a correction made in the native panel; the number of pairs
  // learned, 0 on any failure.
  QCoro::Task<std::int64_t> learnCorrection(std::string before, std::string after);
  // After a dictionary merge: reloads the terms of the current language, pushes the vocabulary
  // to the native shell and announces the dictionary.
  QCoro::Task<> reloadDictionary();
  // After a notes refresh: draws the dictionary suggestions from the notes again and announces
  // them.
  QCoro::Task<> refreshDictionaryCandidates();

  // --- Fields ---
  const std::vector<native::DictionaryEntry>& terms() const { return terms_; }
  const std::vector<native::SnippetEntry>& snippets() const { return snippets_; }
  const std::vector<std::string>& termCandidates() const { return termCandidates_; }

  // --- Steps of the root and the other parts ---
  // Reads the terms of `language` (of every offered language for "auto").
  QCoro::Task<> loadTerms(std::string language);
  // Reads the snippets again and pushes terms, replacements and snippets to the native shell.
  QCoro::Task<> pushVocabulary();
  // Counts the fired snippets and reads them again; a failure is dropped.
  QCoro::Task<> recordSnippetFires(std::vector<std::int64_t> ids);

 private:
  QCoro::Task<std::vector<native::DictionaryEntry>> termsFor(std::string language);
  QCoro::Task<std::vector<native::SnippetEntry>> snippetsFor(std::string language);
  std::vector<std::string> planLanguageCodes() const;
  std::string requestLanguage() const;
  QCoro::Task<> refreshTermCandidates();
  QCoro::Task<> afterDictionaryChange(bool reloadTerms, std::string language);
  void scheduleLexiconSync();

  std::vector<native::DictionaryEntry> terms_;
  std::vector<native::SnippetEntry> snippets_;
  std::vector<std::string> termCandidates_;
};

}  // namespace quendrile::ui::state
