#include "core/wire/store_op.h"

#include <type_traits>
#include <utility>

namespace quendrile::wire {

const std::vector<std::string_view>& op_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    out.reserve(kOpCount);
    for (const auto& [op, name] : RawValues<Op>::cases) out.push_back(name);
    return out;
  }();
  return names;
}

namespace {

template <class T>
Request read(json::Held&& members) {
  return json::from_held<T>(std::move(members));
}

Request members_of(Op op, json::Held&& members) {
  switch (op) {
    case Op::schema_version:
    case Op::settings_get_all:
    case Op::lexicon_export:
    case Op::dictation_owner_get:
    case Op::history_clear:
    case Op::note_conflicts:
    case Op::model_list:
      return NoMembers{};
    case Op::note_save:
      return read<NoteSave>(std::move(members));
    case Op::recording_checkpoint:
      return read<RecordingCheckpoint>(std::move(members));
    case Op::note_get:
      return read<NoteGet>(std::move(members));
    case Op::note_list:
      return read<NoteList>(std::move(members));
    case Op::note_search:
      return read<NoteSearch>(std::move(members));
    case Op::note_delete:
      return read<NoteDelete>(std::move(members));
    case Op::note_mark_local_only:
      return read<NoteMarkLocalOnly>(std::move(members));
    case Op::note_resolve_conflict:
      return read<NoteResolveConflict>(std::move(members));
    case Op::note_conflict_copy:
      return read<NoteConflictCopy>(std::move(members));
    case Op::vault_consent_get:
      return read<VaultConsentGet>(std::move(members));
    case Op::vault_consent_set:
      return read<VaultConsentSet>(std::move(members));
    case Op::note_pending:
      return read<NotePending>(std::move(members));
    case Op::note_mark_synced:
      return read<NoteMarkSynced>(std::move(members));
    case Op::note_cursor:
      return read<NoteCursor>(std::move(members));
    case Op::note_merge:
      return read<NoteMerge>(std::move(members));
    case Op::note_set_cursor:
      return read<NoteSetCursor>(std::move(members));
    case Op::note_audio_pending:
      return read<NoteAudioPending>(std::move(members));
    case Op::note_audio_uploaded:
      return read<NoteAudioUploaded>(std::move(members));
    case Op::dictation_owner_set:
      return read<DictationOwnerSet>(std::move(members));
    case Op::account_purge:
      return read<AccountPurge>(std::move(members));
    case Op::device_id_claim:
      return read<DeviceIdClaim>(std::move(members));
    default:
      return HeldMembers{std::move(members)};
  }
}

}  // namespace

StoreOp StoreOp::from_json(std::string_view text) {
  static const json::TaggedOptions options{"op", op_names(), "internally tagged enum StoreOp"};
  json::TextReader reader(text);
  json::Tagged tagged = json::read_tagged(reader, options);
  const Op op = RawValues<Op>::cases[tagged.variant].first;
  StoreOp parsed{op, members_of(op, std::move(tagged.rest))};
  // As in any reading of a whole text, the members are read before what follows the value.
  reader.finish();
  return parsed;
}

std::string StoreOp::to_json() const {
  json::Writer w;
  w.begin_object().key("op").string(rawValue(op));
  std::string members = std::visit(
      [&w](const auto& request) -> std::string {
        using T = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<T, NoMembers>) {
          return {};
        } else if constexpr (std::is_same_v<T, HeldMembers>) {
          for (const json::HeldMember& m : request.members.members) w.key(m.key).value(m.value);
          return {};
        } else {
          return T::json_record().to_text(request);
        }
      },
      request);
  w.end_object();
  std::string text = w.take();
  // A record's text is an object: its members go in after "op".
  if (members.size() > 2) text.insert(text.size() - 1, "," + members.substr(1, members.size() - 2));
  return text;
}

std::string invalid_store_request(const json::Error& error) {
  return std::string("invalid store request: ") + error.what();
}

}  // namespace quendrile::wire
