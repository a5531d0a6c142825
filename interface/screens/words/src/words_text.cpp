/*
 * Turns dictionary and snippet data into what the views show: filtered lists, one-line texts,
 * tooltips and the message for a refused snippet. The functions keep no state between calls. The
 * two filters return pointers into the caller's vector, so a result is valid only while that
 * vector is alive and unchanged.
 */
#include "interface/screens/words/words_text.h"

#include <QTextDocument>
#include <cctype>
#include <optional>

#include "interface/state/settings_copy.h"
#include "interface/state/settings_texts.h"

namespace quendrile::screens::words {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The reason word after `prefix` in `message`, if the prefix is there.
std::optional<std::string> reasonAfter(const std::string& message, std::string_view prefix) {
  // Reads letters up to the first other character, so "snippet body rejected: Empty." yields
  // "Empty". If no letter follows the prefix, the result is an empty string, not nullopt.
  const std::size_t at = message.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + prefix.size();
  std::size_t end = start;
  while (end < message.size() && std::isalpha(static_cast<unsigned char>(message[end]))) ++end;
  return message.substr(start, end - start);
}

}  // namespace

// Matches without regard to case in the term or the reading and keeps the order; an empty query
// lists every entry. The query is not trimmed, so a space in it has to match too.
std::vector<const native::DictionaryEntry*> listedTerms(
    const std::vector<native::DictionaryEntry>& terms, const QString& query) {
  const QString wanted = query.toLower();
  std::vector<const native::DictionaryEntry*> listed;
  for (const native::DictionaryEntry& entry : terms) {
    if (wanted.isEmpty() || qt(entry.term).toLower().contains(wanted) ||
        qt(entry.reading.value_or("")).toLower().contains(wanted)) {
      listed.push_back(&entry);
    }
  }
  return listed;
}

std::vector<const native::SnippetEntry*> listedSnippets(
    const std::vector<native::SnippetEntry>& snippets, const QString& query) {
  const QString wanted = query.toLower();
  std::vector<const native::SnippetEntry*> listed;
  for (const native::SnippetEntry& entry : snippets) {
    if (wanted.isEmpty() || qt(entry.trigger).toLower().contains(wanted) ||
        qt(entry.body).toLower().contains(wanted)) {
      listed.push_back(&entry);
    }
  }
  return listed;
}

// Blank lines are dropped: "colour\n\ncolor with" becomes "colour · color with".
QString heardForms(const std::optional<std::string>& replaces) {
  if (!replaces) return {};
  QStringList forms;
  for (const std::string& line : ui::state::splitText(*replaces, '\n')) {
    const std::string form = ui::state::trimmedText(line);
    if (!form.empty()) forms.push_back(qt(form));
  }
  return forms.join(QStringLiteral(" · "));
}

QString oneLine(const std::string& body) {
  QString text = qt(body);
  // Pairs go first; otherwise "\r\n" would count as two breaks. Unlike in heardForms, empty lines
  // keep their place between separators.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text.split(QLatin1Char('\n')).join(QStringLiteral(" · "));
}

// The 3 and 40 only fill the message, so they must match the limits the store applies. A reason
// without its own text ends in the general failure message.
QString snippetRefusal(const std::string& message, const native::SettingsCopy& copy) {
  if (const auto reason = reasonAfter(message, "snippet trigger rejected: ")) {
    if (*reason == "TooShort" || *reason == "Empty") {
      return qt(ui::state::filledCopy(copy, "snip_too_short", "{min}", "3"));
    }
    if (*reason == "TooLong")
      return qt(ui::state::filledCopy(copy, "snip_too_long", "{max}", "40"));
  } else if (const auto body = reasonAfter(message, "snippet body rejected: ")) {
    if (*body == "Empty") return qt(copy.text("snip_body_empty"));
  }
  return qt(copy.text("content_save_failed"));
}

// Escapes the text into rich text, so a tooltip shows typed tags as characters instead of
// rendering them.
QString plainTooltip(const QString& text) { return Qt::convertFromPlainText(text); }

}  // namespace quendrile::screens::words
