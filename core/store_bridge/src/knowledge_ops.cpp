// The knowledge operations: each hands its members to one knowledge method of the store, which
// checks the scope, revisions and records, and answers its result.
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/catalogue_requests.h"
#include "core/wire/knowledge_requests.h"

namespace quendrile::store_bridge {

namespace {

using storage::Store;

// Revisions travel as signed integers; the store refuses one that is negative here, which
// reads as 2^63 or more.
std::uint64_t revision(std::int64_t expected) { return static_cast<std::uint64_t>(expected); }

// The query page written in its own member order.
std::string query(Store& store, const wire::KnowledgeQuery& r) {
  storage::QueryResult result = store.knowledge_query(r.scope, r.filter, r.limit, r.cursor);
  wire::KnowledgePageOut page{
      .items = {}, .total = result.total, .next_cursor = result.next_cursor};
  page.items.reserve(result.items.size());
  for (storage::KnowledgeItem& item : result.items) {
    page.items.push_back({.id = std::move(item.id),
                          .title = std::move(item.title),
                          .origin = std::move(item.origin),
                          .preview = std::move(item.preview),
                          .sync_state = std::move(item.sync_state),
                          .sync_owner = std::move(item.sync_owner),
                          .event_at_ms = item.event_at_ms,
                          .classification_revision = item.classification_revision,
                          .classification = std::move(item.classification)});
  }
  return wire::answer_text(page);
}

}  // namespace

Answer run_knowledge_op(Store& store, const wire::StoreOp& op) {
  using wire::Op;
  namespace answer = wire::answer;
  switch (op.op) {
    case Op::knowledge_get: {
      const auto& r = members<wire::KnowledgeGet>(op);
      return answer::classification(store.knowledge_get(r.scope, r.note_id));
    }
    case Op::knowledge_patch: {
      const auto& r = members<wire::KnowledgePatch>(op);
      const auto m =
          store.knowledge_patch(r.scope, r.note_id, r.patch, revision(r.expected_revision), r.now);
      return answer::patched(m.applied, m.record);
    }
    case Op::knowledge_exists:
      return answer::exists(store.knowledge_exists(members<wire::KnowledgeExists>(op).scope));
    case Op::knowledge_query:
      return query(store, members<wire::KnowledgeQuery>(op));
    case Op::knowledge_entity_list: {
      const auto& r = members<wire::KnowledgeEntityList>(op);
      return answer::entities(store.knowledge_entity_list(r.scope, r.include_archived));
    }
    case Op::knowledge_entity_upsert: {
      const auto& r = members<wire::KnowledgeEntityUpsert>(op);
      const auto m =
          store.knowledge_entity_upsert(r.scope, r.entity, revision(r.expected_revision));
      return answer::changed(m.applied, m.record);
    }
    case Op::knowledge_entity_archive: {
      const auto& r = members<wire::KnowledgeEntityArchive>(op);
      const auto m = store.knowledge_entity_archive(r.scope, r.id, revision(r.expected_revision));
      return answer::changed(m.applied, m.record);
    }
    case Op::knowledge_field_list: {
      const auto& r = members<wire::KnowledgeFieldList>(op);
      return answer::fields(store.knowledge_field_list(r.scope, r.include_archived));
    }
    case Op::knowledge_field_upsert: {
      const auto& r = members<wire::KnowledgeFieldUpsert>(op);
      const auto m = store.knowledge_field_upsert(r.scope, r.field, revision(r.expected_revision));
      return answer::changed(m.applied, m.record);
    }
    case Op::knowledge_field_archive: {
      const auto& r = members<wire::KnowledgeFieldArchive>(op);
      const auto m = store.knowledge_field_archive(r.scope, r.id, revision(r.expected_revision));
      return answer::changed(m.applied, m.record);
    }
    case Op::knowledge_view_list:
      return answer::views(store.knowledge_view_list(members<wire::KnowledgeViewList>(op).scope));
    case Op::knowledge_view_selection_get:
      return answer::view_selection(
          store.knowledge_view_selection_get(members<wire::KnowledgeViewSelectionGet>(op).scope));
    case Op::knowledge_view_selection_set: {
      const auto& r = members<wire::KnowledgeViewSelectionSet>(op);
      store.knowledge_view_selection_set(r.scope, r.view_id);
      return answer::selection_set();
    }
    case Op::knowledge_view_upsert: {
      const auto& r = members<wire::KnowledgeViewUpsert>(op);
      const auto m = store.knowledge_view_upsert(r.scope, r.view, revision(r.expected_revision));
      return answer::changed(m.applied, m.record);
    }
    case Op::knowledge_view_delete: {
      const auto& r = members<wire::KnowledgeViewDelete>(op);
      const auto m = store.knowledge_view_delete(r.scope, r.id, revision(r.expected_revision));
      return answer::changed(m.applied, m.record);
    }
    default:
      throw std::logic_error("not a knowledge operation");
  }
}

}  // namespace quendrile::store_bridge
