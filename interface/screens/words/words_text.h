// The rules of the dictionary and snippets screens as plain functions: the searches, the
// heard forms of a term, a snippet body on one line, the text a refused snippet shows, and
// tooltips that carry user text.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/native/store_records.h"

namespace quendrile::screens::words {

// The terms whose term or reading contains the query (compared lower-cased, not trimmed); every
// term for an empty query, in the state's order.
std::vector<const native::DictionaryEntry*> listedTerms(
    const std::vector<native::DictionaryEntry>& terms, const QString& query);

// The snippets whose trigger or body contains the query (compared lower-cased, not trimmed).
std::vector<const native::SnippetEntry*> listedSnippets(
    const std::vector<native::SnippetEntry>& snippets, const QString& query);

// The replaced forms of a term, each trimmed, empty ones dropped, joined with " · ".
QString heardForms(const std::optional<std::string>& replaces);

// A snippet body on one line: every line break shown as " · ".
QString oneLine(const std::string& body);

// The text a failed snippet add shows, from the store's refusal: a trigger refused as empty or
// too short, or too long, and a body refused as empty, have their own texts; any other failure
// is "content_save_failed".
QString snippetRefusal(const std::string& message, const native::SettingsCopy& copy);

// A tooltip that shows `text` as typed, markup included.
QString plainTooltip(const QString& text);

}  // namespace quendrile::screens::words
