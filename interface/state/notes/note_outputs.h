// Texts made from a note's structured outputs: the follow-up mail's body and its mailto
// address, and the to-do list gathered across the notes with the date shown under each line.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interface/native/store_records.h"
#include "interface/native/sync_store.h"

namespace quendrile::notes {

// The greeting, then the decision lines, then the to-do lines, as blocks separated by one empty
// line; an empty list makes no block. No line feed at the end.
std::string followUpBody(const std::vector<std::string>& decisions, std::string_view greeting,
                         const std::vector<std::string>& todos);

// The UTF-8 bytes of every character but ASCII letters, digits and - _ . ! ~ * ' ( ) written as
// a percent sign and two upper-case hexadecimal digits.
std::string encodeUriComponent(std::string_view text);

// "mailto:" + recipients + "?subject=" + subject + "&body=" + body, each part encoded. The
// recipients are the attendee names holding an at sign, trimmed, in order and joined by ",";
// every line feed of the body is sent as a carriage return and a line feed.
std::string followUpMailto(std::string_view body, std::string_view subject,
                           const std::vector<std::string>& attendees);

// One to-do line of a listed note.
struct TodoEntry {
  std::string noteId;
  std::int64_t index = 0;  // position in the note's "todo" list, skipped items counted
  std::string text;        // as stored, not trimmed
  std::string title;       // the note's title trimmed, empty without one
  std::int64_t createdAt = 0;

  friend bool operator==(const TodoEntry&, const TodoEntry&) = default;
};

// The local calendar day of a note time as "YYYY-MM-DD": values above 99,999,999,999 are Unix
// milliseconds, smaller ones Unix seconds; the empty text below 1.
std::string todoDate(std::int64_t time);

// The to-do lines of `notes`, read one after the other from the store, in list order and in
// each note's stored order. A note that cannot be read, is missing, deleted or has no "todo"
// list gives nothing; items that are not text or are blank are skipped.
QCoro::Task<std::vector<TodoEntry>> collectTodos(native::SyncStore& store,
                                                 std::vector<native::NoteSummary> notes);

}  // namespace quendrile::notes
