// The notes board's state for one knowledge scope: filter, selected saved view, loaded rows,
// the scope's catalogues (entities, custom fields, saved views), total, paging cursor and the
// loading and failed flags. It turns scope switches, filter changes and paging into store
// requests, and drops every answer that arrives after a newer request or a scope change.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/knowledge_store.h"
#include "interface/state/knowledge/knowledge_records.h"
#include "interface/state/knowledge/knowledge_repository.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "platform/channel/value.h"
#include "platform/dispatch/clock.h"

namespace quendrile::ui::state {

class KnowledgeController : public QObject {
  Q_OBJECT

 public:
  // Rows per page.
  static constexpr std::int64_t pageSize = 50;

  struct RefreshOptions {
    bool catalogs = true;  // also reload entities, fields and saved views
    bool more = false;     // append the next page
  };

  // The store and clock must outlive the controller. The clock gives the "now" of patches
  // and the ids of new options.
  explicit KnowledgeController(native::KnowledgeStore& store,
                               const dispatch::Clock& clock = dispatch::SystemClock::shared(),
                               QObject* parent = nullptr);

  // Each completes once its requests were answered and applied or dropped; none fails.
  QCoro::Task<> refresh(RefreshOptions options);
  QCoro::Task<> refresh() { return refresh(RefreshOptions{}); }
  QCoro::Task<> setScope(KnowledgeScope scope);
  // `view`: the saved view the filter comes from; none for an ad-hoc filter.
  QCoro::Task<> setFilter(KnowledgeFilter filter, std::optional<std::string> view);
  // The signed-in user changed: back to the device scope, everything cleared, and a refresh
  // started without waiting. Repositories taken before stay stale for good.
  void invalidateOwnership();
  // A new repository of the current scope, current while this scope generation lasts.
  KnowledgeRepository repository();
  // Nothing is applied or announced afterwards; listeners are released.
  void dispose();

  const KnowledgeScope& scope() const { return scope_; }
  const KnowledgeFilter& filter() const { return filter_; }
  const std::optional<std::string>& viewId() const { return viewId_; }
  const std::vector<KnowledgeItem>& items() const { return items_; }
  const std::vector<KnowledgeEntity>& entities() const { return entities_; }
  const std::vector<KnowledgeField>& fields() const { return fields_; }
  const std::vector<KnowledgeView>& views() const { return views_; }
  std::int64_t total() const { return total_; }
  const std::optional<channel::Value::Map>& nextCursor() const { return nextCursor_; }
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  // Grows after each applied refresh and each ownership invalidation.
  std::uint64_t revision() const { return revision_; }
  bool disposed() const { return disposed_; }
  const dispatch::Clock& clock() const { return clock_; }

 Q_SIGNALS:
  void changed();

 private:
  struct Page;
  // The generation is still the latest and the controller is not disposed.
  bool latest(std::uint64_t generation) const {
    return !disposed_ && generation == requestGeneration_;
  }
  void notify();
  void clearContents();
  QCoro::Task<std::optional<Page>> load(KnowledgeRepository repository, RefreshOptions options,
                                        std::uint64_t generation);

  native::KnowledgeStore& store_;
  const dispatch::Clock& clock_;
  KnowledgeScope scope_;
  KnowledgeFilter filter_;
  std::optional<std::string> viewId_;
  std::vector<KnowledgeItem> items_;
  std::vector<KnowledgeEntity> entities_;
  std::vector<KnowledgeField> fields_;
  std::vector<KnowledgeView> views_;
  std::int64_t total_ = 0;
  std::optional<channel::Value::Map> nextCursor_;
  bool loading_ = false;
  bool failed_ = false;
  std::uint64_t revision_ = 0;
  std::uint64_t requestGeneration_ = 0;
  std::uint64_t scopeGeneration_ = 0;
  bool disposed_ = false;
  bool selectionLoaded_ = false;
};

}  // namespace quendrile::ui::state
