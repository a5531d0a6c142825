/*
 * Runs the board's requests as coroutines and decides which answers may touch its state. refresh()
 * takes a request number, lets load() send and decode into a Page, and moves that Page into the
 * fields only if its number is still the highest. The request counter drops overtaken answers,
 * while the scope counter makes repositories handed out earlier report themselves stale.
 * setFilter() and setScope() change the fields first and then go on to refresh(). After a wait the
 * controller may be gone, so a QPointer is checked before members are touched again.
 */
#include "interface/state/knowledge/knowledge_controller.h"

#include <QPointer>
#include <exception>
#include <utility>

namespace quendrile::ui::state {

using channel::Value;

namespace {

// Gives a shared null for an absent key, so absent and null members decode alike. Otherwise the
// reference points into the map, which must outlive it.
const Value& member(const Value::Map& map, const char* key) {
  static const Value none;
  const auto found = map.find(key);
  return found == map.end() ? none : found->second;
}

// Null or absent lists give no records; one malformed entry throws and so fails the whole refresh.
template <class Record>
std::vector<Record> decodeAll(const Value& list) {
  std::vector<Record> records;
  for (const Value::Map& map : knowledgeMaps(list)) records.push_back(Record::fromJson(map));
  return records;
}

}  // namespace

// Everything one refresh decoded, applied together or not at all.
struct KnowledgeController::Page {
  // Set only when this refresh restored the stored selection. If no saved view matched, it holds
  // an empty filter and no view, which still counts as restored.
  std::optional<std::pair<KnowledgeFilter, std::optional<std::string>>> selection;
  std::vector<KnowledgeItem> items;
  std::int64_t total = 0;
  std::optional<Value::Map> nextCursor;
  // Unset means the catalogue was not requested and the current one stays; an empty vector
  // replaces it with nothing.
  std::optional<std::vector<KnowledgeEntity>> entities;
  std::optional<std::vector<KnowledgeField>> fields;
  std::optional<std::vector<KnowledgeView>> views;
};

KnowledgeController::KnowledgeController(native::KnowledgeStore& store,
                                         const dispatch::Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock) {}

void KnowledgeController::notify() {
  if (!disposed_) Q_EMIT changed();
}

void KnowledgeController::clearContents() {
  filter_ = KnowledgeFilter();
  viewId_.reset();
  items_.clear();
  entities_.clear();
  fields_.clear();
  views_.clear();
  total_ = 0;
  nextCursor_.reset();
}

KnowledgeRepository KnowledgeController::repository() {
  const QPointer<KnowledgeController> self(this);
  KnowledgeScope captured = scope_;
  const std::uint64_t generation = scopeGeneration_;
  return KnowledgeRepository(
      store_, scope_, clock_,
      [self, captured, generation] {
        // The scope alone is not enough: after a switch from account A to B and back to A it
        // matches again, but the generation has grown by two, so the old repository stays stale.
        return self && !self->disposed_ && self->scope_ == captured &&
               self->scopeGeneration_ == generation;
      },
      this);
}

QCoro::Task<> KnowledgeController::refresh(RefreshOptions options) {
  const std::uint64_t generation = ++requestGeneration_;
  KnowledgeRepository repository = this->repository();
  loading_ = true;
  failed_ = false;
  notify();
  const QPointer<KnowledgeController> self(this);
  std::optional<Page> page;
  bool broken = false;
  try {
    page = co_await load(std::move(repository), options, generation);
  } catch (...) {
    broken = true;
  }
  // An overtaken refresh leaves even the loading flag alone, because that now belongs to the newer
  // request.
  if (!self || !latest(generation)) co_return;
  // On failure the old rows, total and cursor stay in place and the revision does not grow.
  if (broken) {
    failed_ = true;
  } else if (page) {
    if (page->selection) {
      filter_ = std::move(page->selection->first);
      viewId_ = std::move(page->selection->second);
      selectionLoaded_ = true;
    }
    if (options.more) {
      for (auto& item : page->items) items_.push_back(std::move(item));
    } else {
      items_ = std::move(page->items);
    }
    total_ = page->total;
    nextCursor_ = std::move(page->nextCursor);
    if (page->entities) entities_ = std::move(*page->entities);
    if (page->fields) fields_ = std::move(*page->fields);
    if (page->views) views_ = std::move(*page->views);
    ++revision_;
  }
  loading_ = false;
  notify();
}

// Sends and decodes; nothing when the generation was overtaken. Members are read only before
// the first wait and after a check that the controller still lives.
QCoro::Task<std::optional<KnowledgeController::Page>> KnowledgeController::load(
    KnowledgeRepository repository, RefreshOptions options, std::uint64_t generation) {
  const QPointer<KnowledgeController> self(this);
  Page page;
  KnowledgeFilter filter = filter_;
  std::optional<Value::Map> viewList;
  // The stored selection is restored once per scope, and before the query, because the query needs
  // that view's filter.
  if (options.catalogs && !selectionLoaded_) {
    // Both go out before either is awaited.
    QCoro::Task<Value::Map> views = repository.execute("view_list");
    QCoro::Task<Value::Map> selection = repository.execute("view_selection_get");
    Value::Map viewsAnswer = co_await std::move(views);
    const Value::Map selectionAnswer = co_await std::move(selection);
    if (!self || !latest(generation)) co_return std::nullopt;
    const std::vector<KnowledgeView> stored =
        decodeAll<KnowledgeView>(member(viewsAnswer, "views"));
    const Value& selected = member(selectionAnswer, "view_id");
    std::pair<KnowledgeFilter, std::optional<std::string>> restored;
    for (const KnowledgeView& view : stored) {
      if (selected.isText() && view.id == selected.asText()) {
        restored = {view.filter, view.id};
        break;
      }
    }
    // The query below uses the restored filter, while filter_ changes only when refresh() applies
    // the page.
    filter = restored.first;
    page.selection = std::move(restored);
    viewList = std::move(viewsAnswer);
  }

  Value::Map arguments{{"filter", Value(filter.toJson())}, {"limit", Value(pageSize)}};
  if (options.more && nextCursor_) arguments.emplace("cursor", Value(*nextCursor_));
  // QCoro tasks start when called, so the query and the catalogue requests are all under way
  // before the first wait.
  QCoro::Task<Value::Map> query = repository.execute("query", std::move(arguments));
  std::vector<QCoro::Task<Value::Map>> catalogs;
  if (options.catalogs) {
    Value::Map archived{{"include_archived", Value(true)}};
    catalogs.push_back(repository.execute("entity_list", archived));
    catalogs.push_back(repository.execute("field_list", archived));
    if (!viewList) catalogs.push_back(repository.execute("view_list"));
  }
  const Value::Map queryAnswer = co_await std::move(query);
  std::vector<Value::Map> answers;
  // Waiting in the order of sending keeps each answer at a fixed index, whichever arrives first.
  for (auto& each : catalogs) answers.push_back(co_await std::move(each));
  if (!self || !latest(generation)) co_return std::nullopt;

  page.items = decodeAll<KnowledgeItem>(member(queryAnswer, "items"));
  // The reader looks members up by name in a Value, so the total is wrapped again on its own; a
  // missing one arrives as null.
  const Value::Map totalHolder{{"total", member(queryAnswer, "total")}};
  const Value whole(totalHolder);
  page.total = native::MemberReader(whole, "knowledge query answer").requiredTruncated("total");
  const Value& cursor = member(queryAnswer, "next_cursor");
  if (!cursor.isNull()) page.nextCursor = knowledgeMap(cursor);
  if (options.catalogs) {
    // A view list already fetched for the selection goes in last, so index 2 holds the views
    // whether two or three catalogue requests were sent.
    if (viewList) answers.push_back(std::move(*viewList));
    page.entities = decodeAll<KnowledgeEntity>(member(answers[0], "entities"));
    page.fields = decodeAll<KnowledgeField>(member(answers[1], "fields"));
    page.views = decodeAll<KnowledgeView>(member(answers[2], "views"));
  }
  co_return page;
}

QCoro::Task<> KnowledgeController::setFilter(KnowledgeFilter filter,
                                             std::optional<std::string> view) {
  const std::uint64_t generation = ++requestGeneration_;
  const std::optional<std::string> oldView = viewId_;
  const bool oldLoaded = selectionLoaded_;
  filter_ = std::move(filter);
  viewId_ = view;
  // From here on the user's choice counts as the selection, so a later refresh will not replace it
  // with the stored view.
  selectionLoaded_ = true;
  notify();
  const QPointer<KnowledgeController> self(this);
  try {
    // The store is told only of a change, or when the stored selection was never loaded and may
    // differ. Going from one ad-hoc filter to another, both without a view, just queries again.
    if (oldView != view || !oldLoaded) {
      Value::Map arguments{{"view_id", view ? Value(*view) : Value()}};
      co_await repository().mutate("view_selection_set", std::move(arguments));
    }
  } catch (...) {
    if (self && latest(generation)) {
      failed_ = true;
      // This change holds the latest generation: the refresh it overtook will not end the
      // loading, so it ends here.
      loading_ = false;
      notify();
    }
    co_return;
  }
  if (!self || !latest(generation)) co_return;
  // A new filter changes the rows but not the catalogues, so those are not fetched again.
  co_await refresh(RefreshOptions{.catalogs = false});
}

QCoro::Task<> KnowledgeController::setScope(KnowledgeScope scope) {
  if (scope == scope_) co_return;
  // The generation grows before any wait, so requests still running for the old scope expire
  // instead of delivering into the new one.
  ++scopeGeneration_;
  selectionLoaded_ = false;
  scope_ = std::move(scope);
  clearContents();
  co_await refresh();
}

// Unlike setScope(), this goes ahead even when the scope is already the device. Listeners are told
// of the emptied board before the new refresh announces that it is loading.
void KnowledgeController::invalidateOwnership() {
  ++scopeGeneration_;
  selectionLoaded_ = false;
  ++requestGeneration_;
  scope_ = KnowledgeScope::device();
  clearContents();
  loading_ = false;
  failed_ = false;
  ++revision_;
  notify();
  // Runs on without being awaited; it never fails.
  QCoro::Task<> running = refresh();
}

void KnowledgeController::dispose() {
  disposed_ = true;
  // With the flag set and the number raised, running requests find themselves outdated and end
  // without applying anything.
  ++requestGeneration_;
  disconnect(this, &KnowledgeController::changed, nullptr, nullptr);
}

}  // namespace quendrile::ui::state
