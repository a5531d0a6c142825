// The knowledge operations: each hands its members to one knowledge method of the store, which
// checks the scope, revisions and records, and answers its result.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/catalogue_requests.h"
#include "core/wire/knowledge_requests.h"

namespace quendrile::store_bridge {

namespace {

using storage::Store;

namespace answer = wire::answer;

// Revisions travel as signed integers; the store refuses one that is negative here, which
// reads as 2^63 or more.
std::uint64_t revision(std::int64_t expected) { return static_cast<std::uint64_t>(expected); }

// The query page written in its own member order.
std::string handle(Store& store, const wire::KnowledgeQuery& r) {
  // Filter, limit and cursor go to the store as received; a failure there leaves as a StoreError
  // and no page is written.
  storage::QueryResult result = store.knowledge_query(r.scope, r.filter, r.limit, r.cursor);
  // The total is the store's own figure and not the number of items on this page, so the two may
  // differ. The item list starts empty and is filled below.
  wire::KnowledgePageOut page{
      .items = {}, .total = result.total, .next_cursor = result.next_cursor};
  page.items.reserve(result.items.size());
  // The loop variable is a non-const reference so that the strings and the classification can be
  // moved out. After the loop result.items holds moved-from values and must not be used.
  for (storage::KnowledgeItem& item : result.items) {
    // Designated initialisers must follow the declaration order of the item's members, so a member
    // moved in the wire struct has to move here too.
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
  // The page is returned as text and so bypasses the dispatcher's tree writing, which would sort
  // its keys.
  return wire::answer_text(page);
}

Answer handle(Store& store, const wire::KnowledgeGet& r) {
  return answer::classification(store.knowledge_get(r.scope, r.note_id));
}

// The expected revision is converted first: 3 stays 3, while -1 becomes 2^64 - 1, which lies in
// the range the store refuses. The answer carries the applied flag together with the record, so a
// caller must look at the flag and not take a returned record as proof of a change.
Answer handle(Store& store, const wire::KnowledgePatch& r) {
  const auto m =
      store.knowledge_patch(r.scope, r.note_id, r.patch, revision(r.expected_revision), r.now);
  return answer::patched(m.applied, m.record);
}

Answer handle(Store& store, const wire::KnowledgeExists& request) {
  return answer::exists(store.knowledge_exists(request.scope));
}

// Archived entities are listed on request; the flag goes to the store, and nothing is filtered
// here.
Answer handle(Store& store, const wire::KnowledgeEntityList& r) {
  return answer::entities(store.knowledge_entity_list(r.scope, r.include_archived));
}

// The entity travels whole, and the expected revision beside it is the caller's statement of which
// revision it is changing.
Answer handle(Store& store, const wire::KnowledgeEntityUpsert& r) {
  const auto m = store.knowledge_entity_upsert(r.scope, r.entity, revision(r.expected_revision));
  return answer::changed(m.applied, m.record);
}

// Archiving needs just the id and the expected revision, and answers in the same form as the
// upsert, so callers can treat both results alike.
Answer handle(Store& store, const wire::KnowledgeEntityArchive& r) {
  const auto m = store.knowledge_entity_archive(r.scope, r.id, revision(r.expected_revision));
  return answer::changed(m.applied, m.record);
}

Answer handle(Store& store, const wire::KnowledgeFieldList& r) {
  return answer::fields(store.knowledge_field_list(r.scope, r.include_archived));
}

// Fields follow the same path as entities: revision converted, store called, applied flag and
// record answered.
Answer handle(Store& store, const wire::KnowledgeFieldUpsert& r) {
  const auto m = store.knowledge_field_upsert(r.scope, r.field, revision(r.expected_revision));
  return answer::changed(m.applied, m.record);
}

Answer handle(Store& store, const wire::KnowledgeFieldArchive& r) {
  const auto m = store.knowledge_field_archive(r.scope, r.id, revision(r.expected_revision));
  return answer::changed(m.applied, m.record);
}

Answer handle(Store& store, const wire::KnowledgeViewList& request) {
  return answer::views(store.knowledge_view_list(request.scope));
}

Answer handle(Store& store, const wire::KnowledgeViewSelectionGet& request) {
  return answer::view_selection(store.knowledge_view_selection_get(request.scope));
}

// The result of the store call is not used, so the answer is the same for each successful call; a
// failure shows itself as an exception and no answer is built.
Answer handle(Store& store, const wire::KnowledgeViewSelectionSet& r) {
  store.knowledge_view_selection_set(r.scope, r.view_id);
  return answer::selection_set();
}

Answer handle(Store& store, const wire::KnowledgeViewUpsert& r) {
  const auto m = store.knowledge_view_upsert(r.scope, r.view, revision(r.expected_revision));
  return answer::changed(m.applied, m.record);
}

// A deleted view still answers with a record beside the applied flag, in the form that upserts
// use.
Answer handle(Store& store, const wire::KnowledgeViewDelete& r) {
  const auto m = store.knowledge_view_delete(r.scope, r.id, revision(r.expected_revision));
  return answer::changed(m.applied, m.record);
}

}  // namespace

// A knowledge record added to the wire table needs an overload of handle above, or this
// instantiation does not compile.
Answer run_knowledge_op(Store& store, const wire::StoreOp& op) {
  return visit_family<wire::Family::knowledge>(
      op, [&store](const auto& request) { return handle(store, request); });
}

}  // namespace quendrile::store_bridge
