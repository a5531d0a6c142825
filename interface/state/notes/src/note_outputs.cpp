#include "interface/state/notes/note_outputs.h"

#include <QDateTime>
#include <cstdio>
#include <exception>

#include "interface/state/owner_guard.h"
#include "interface/state/settings_texts.h"

namespace quendrile::notes {

namespace {

using channel::Value;

// The separator stands only between items: none gives the empty text, one gives the item alone.
std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += separator;
    out += lines[i];
  }
  return out;
}

// Plain ASCII ranges, independent of the locale. Bytes from 0x80 up fall to the default, so each
// byte of a multi-byte character is escaped.
bool unreserved(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // "d\n\ne" becomes "d\r\n\r\ne": each line feed gets its own carriage return, those of empty
    // lines too.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const Value* member(const Value::Map& map, std::string_view key) {
  const auto found = map.find(key);
  return found != map.end() ? &found->second : nullptr;
}

}  // namespace

std::string followUpBody(const std::vector<std::string>& decisions, std::string_view greeting,
                         const std::vector<std::string>& todos) {
  // The greeting is a block even when empty; a body with lists would then begin with the two line
  // feeds of the separator.
  std::vector<std::string> blocks{std::string(greeting)};
  if (!decisions.empty()) blocks.push_back(joined(decisions, "\n"));
  if (!todos.empty()) blocks.push_back(joined(todos, "\n"));
  return joined(blocks, "\n\n");
}

std::string encodeUriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char raw : text) {
    // The unsigned value keeps both table indices within 0 to 15, where a negative char would
    // index before the table. Byte 0xC3 gives 12 and 3, hence "%C3".
    const auto c = static_cast<unsigned char>(raw);
    if (unreserved(c)) {
      out += raw;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string followUpMailto(std::string_view body, std::string_view subject,
                           const std::vector<std::string>& attendees) {
  std::vector<std::string> recipients;
  for (const std::string& name : attendees) {
    if (name.find('@') == std::string::npos) continue;
    // Names are encoded before they are joined, so a comma inside one becomes "%2C" and cannot be
    // read as the separator between two recipients.
    recipients.push_back(encodeUriComponent(ui::state::trimmedText(name)));
  }
  // The line ends are converted first; once encoded, the text holds no line feed left to convert.
  return "mailto:" + joined(recipients, ",") + "?subject=" + encodeUriComponent(subject) +
         "&body=" + encodeUriComponent(withCrLf(body));
}

std::string todoDate(std::int64_t time) {
  if (time < 1) return {};
  // The product cannot overflow: the largest value read as seconds gives just under 10^14.
  const std::int64_t milliseconds = time > 99'999'999'999 ? time : time * 1000;
  // The day is that of the machine's time zone, so the same time can show as neighbouring days on
  // two machines.
  const QDate day = QDateTime::fromMSecsSinceEpoch(milliseconds).date();
  if (!day.isValid()) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year(), day.month(), day.day());
  return text;
}

// `notes` is taken by value and lives in the coroutine's frame; `store` is only a reference and
// must outlive the task.
QCoro::Task<std::vector<TodoEntry>> collectTodos(native::SyncStore& store,
                                                 std::vector<native::NoteSummary> notes) {
  std::vector<TodoEntry> entries;
  for (const native::NoteSummary& summary : notes) {
    std::optional<Value::Map> note;
    try {
      std::string id = summary.id;
      note = co_await store.getNote(std::move(id));
    } catch (const ui::state::Abandoned&) {
      throw;
    } catch (...) {
      continue;  // an unreadable note gives no lines; the others still do
    }
    if (!note) continue;
    if (const Value* deleted = member(*note, "deleted_at"); deleted && !deleted->isNull()) continue;
    const Value* fields = member(*note, "fields");
    if (fields == nullptr || !fields->isMap()) continue;
    const Value* todo = member(fields->asMap(), "todo");
    if (todo == nullptr || !todo->isList()) continue;
    const Value* title = member(*note, "title");
    const std::string trimmedTitle = title != nullptr && title->isText()
                                         ? ui::state::trimmedText(title->asText())
                                         : std::string();
    const Value::List& items = todo->asList();
    for (std::size_t index = 0; index < items.size(); ++index) {
      const Value& item = items[index];
      if (!item.isText() || ui::state::trimmedText(item.asText()).empty()) continue;
      // Text and title come from the note just read, the id and time from its list entry.
      entries.push_back(TodoEntry{summary.id, static_cast<std::int64_t>(index), item.asText(),
                                  trimmedTitle, summary.createdAt});
    }
  }
  co_return entries;
}

}  // namespace quendrile::notes
