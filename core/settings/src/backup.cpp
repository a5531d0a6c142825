#include "core/settings/backup.h"

#include <functional>
#include <set>

#include "core/json/json.h"

namespace quendrile {
namespace {

const json::Record<BackupTerm>& term_record() {
  static const auto record =
      json::Record<BackupTerm>("BackupTerm", json::UnknownMembers::Skip, json::ArrayForm::Refused)
          .required("lang", &BackupTerm::lang)
          .required("term", &BackupTerm::term)
          .optional("reading", &BackupTerm::reading)
          .optional("replaces", &BackupTerm::replaces);
  return record;
}

const json::Record<BackupSnippet>& snippet_record() {
  static const auto record =
      json::Record<BackupSnippet>("BackupSnippet", json::UnknownMembers::Skip,
                                  json::ArrayForm::Refused)
          .required("lang", &BackupSnippet::lang)
          .required("trigger", &BackupSnippet::trigger)
          .required("body", &BackupSnippet::body);
  return record;
}

// Lists of records read and written element by element through their record.
template <class R>
json::Record<Backup>::ReadFn list_reader(std::vector<R> Backup::*member,
                                         const json::Record<R>& (*record)()) {
  return [member, record](json::Reader& r, const json::Token& t, Backup& out) {
    if (t.kind != json::Kind::Array) r.fail_type(t, "a sequence");
    auto& list = out.*member;
    list.clear();
    r.enter(t);
    while (r.next_element()) list.push_back(record().read(r));
  };
}

template <class R>
json::Record<Backup>::WriteFn list_writer(std::vector<R> Backup::*member,
                                          const json::Record<R>& (*record)()) {
  return [member, record](json::Writer& w, const Backup& in) {
    w.begin_array();
    for (const R& element : in.*member) record().write(w, element);
    w.end_array();
  };
}

const json::Record<Backup>& backup_record() {
  static const auto record =
      json::Record<Backup>("Backup", json::UnknownMembers::Skip, json::ArrayForm::Refused)
          .required("format", &Backup::format)
          .required("version", &Backup::version)
          .required("exported_at", &Backup::exported_at)
          .required("settings", &Backup::settings)
          .field("terms", json::Presence::Required, list_reader(&Backup::terms, &term_record),
                 nullptr, list_writer(&Backup::terms, &term_record))
          .field(
              "snippets", json::Presence::Defaulted,
              list_reader(&Backup::snippets, &snippet_record),
              [](Backup& out) { out.snippets.clear(); },
              list_writer(&Backup::snippets, &snippet_record));
  return record;
}

// Reads the members of the object `token` starts (any other value is skipped) and gives
// false as soon as a member name repeats. `value` reads or skips each member's value; it is
// told whether the member holds the terms or snippets list.
template <class ReadValue>
bool members_unique(json::Reader& r, const json::Token& token, ReadValue value) {
  if (token.kind != json::Kind::Object) {
    r.skip(token);
    return true;
  }
  std::set<std::string, std::less<>> seen;
  r.enter(token);
  std::string_view key;
  while (r.next_key(key)) {
    if (!seen.emplace(key).second) return false;
    if (!value(key == "terms" || key == "snippets")) return false;
  }
  return true;
}

// The record readers refuse a known member given twice but pass over unknown members however
// often they occur. A backup refuses any member repeated in the document object or in a term
// or snippet object, known or not. Called on text the record reader has already accepted.
bool members_unique_in_backup(std::string_view text) {
  json::TextReader r(text);
  const auto skip = [&r](bool) {
    r.skip_value();
    return true;
  };
  return members_unique(r, r.value(), [&](bool list) {
    const json::Token value = r.value();
    if (!list || value.kind != json::Kind::Array) {
      r.skip(value);
      return true;
    }
    r.enter(value);
    while (r.next_element()) {
      if (!members_unique(r, r.value(), skip)) return false;
    }
    return true;
  });
}

}  // namespace

bool portable(std::string_view key) {
  return key != "input_device" && key != "input_device_recent" && key != "launch_at_login_synced" &&
         key != "first_run_pending";
}

Backup Backup::build(const StoredSettings& stored, std::vector<BackupTerm> terms,
                     std::vector<BackupSnippet> snippets, std::int64_t exported_at) {
  Backup backup;
  backup.exported_at = exported_at;
  for (std::string_view key : kSettingKeys) {
    if (!portable(key)) continue;
    if (auto it = stored.find(std::string(key)); it != stored.end())
      backup.settings.emplace(key, it->second);
  }
  backup.terms = std::move(terms);
  backup.snippets = std::move(snippets);
  return backup;
}

Expected<Backup, std::string> Backup::parse(std::string_view text) {
  Backup backup;
  try {
    backup = backup_record().from_text(text);
    if (!members_unique_in_backup(text)) return Unexpected{std::string(kNotABackup)};
  } catch (const json::Error&) {
    // The reader's own text is not shown: the user only needs to know this is no backup.
    return Unexpected{std::string(kNotABackup)};
  }
  if (backup.format != kBackupFormat) return Unexpected{std::string(kNotABackup)};
  if (backup.version > kBackupVersion) return Unexpected{newer_backup_message(backup.version)};
  return backup;
}

StoredSettings Backup::importable_settings(const Backup& backup) {
  StoredSettings out;
  for (const auto& [key, value] : backup.settings) {
    if (is_setting_key(key) && portable(key)) out.emplace(key, value);
  }
  return out;
}

std::string Backup::write() const {
  json::Writer writer(json::Style::Pretty);
  backup_record().write(writer, *this);
  return writer.take();
}

std::string newer_backup_message(std::uint32_t version) {
  return "더 새로운 Quendrile 에서 만든 백업입니다(판 " + std::to_string(version) +
         "). 앱을 업데이트한 뒤 다시 시도해 주세요.";
}

std::string oversized_backup_message(std::size_t bytes, std::size_t limit) {
  return "백업이 너무 큽니다(" + std::to_string(bytes) + "바이트, 최대 " + std::to_string(limit) +
         "바이트). 스니펫이나 사전 항목을 줄인 뒤 다시 내보내 주세요.";
}

}  // namespace quendrile
