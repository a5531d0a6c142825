// Reads arbitrary text as each recording record; whatever reads must write back to text
// that reads to the same record and writes the same bytes again. The same text, cut into
// lines, is searched for title names, which must stay within eight distinct candidates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/note/recording/acceptance.h"
#include "core/note/recording/names.h"
#include "core/note/recording/rules.h"
#include "core/note/recording/summary.h"
#include "core/note/recording/window.h"

namespace {

namespace rec = quendrile::note::local_recording;
namespace json = quendrile::json;

void check(bool ok) {
  if (!ok) std::abort();
}

// Reads `text` as R; on success the written text must read back to an equal record whose
// text is the same bytes.
template <class R, class Write, class Same>
void round_trip(std::string_view text, Write write, Same same) {
  R record;
  try {
    record = R::json_record().from_held(json::parse_held(text));
  } catch (const json::Error&) {
    return;
  }
  const std::string written = write(record);
  const R again = R::json_record().from_held(json::parse_held(written));
  check(same(record, again));
  check(write(again) == written);
}

void title_search(std::string_view text) {
  std::vector<std::string> titles;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    titles.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::vector<std::string> names = quendrile::note::title_words::title_names(titles, {});
  check(names.size() <= 8);
  for (const std::string& name : names) check(!name.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto equal = [](const auto& a, const auto& b) { return a == b; };
  round_trip<rec::Window>(
      text,
      [](const rec::Window& w) {
        (void)rec::window_problem(w, "rec-1");
        return rec::serialize(w);
      },
      equal);
  round_trip<rec::DiarizationResult>(
      text,
      [](const rec::DiarizationResult& r) {
        (void)rec::diarization_problem(r, "rec-1");
        (void)rec::speaker_count(r.turns);
        return rec::serialize(r);
      },
      equal);
  round_trip<rec::SummaryProvenance>(
      text, [](const rec::SummaryProvenance& p) { return rec::to_stored_text(p); },
      [](const rec::SummaryProvenance& a, const rec::SummaryProvenance& b) {
        return rec::to_stored_text(a) == rec::to_stored_text(b) &&
               json::equal(a.depth_snapshot, b.depth_snapshot);
      });
  round_trip<rec::SummaryFields>(
      text,
      [](const rec::SummaryFields& f) {
        (void)rec::summary_problem(f, rec::SummaryProvenance{});
        return rec::SummaryFields::json_record().to_text(f);
      },
      [](const rec::SummaryFields& a, const rec::SummaryFields& b) {
        return a.summary == b.summary && a.todo.has_value() == b.todo.has_value() &&
               a.decisions.has_value() == b.decisions.has_value() &&
               a.outline.has_value() == b.outline.has_value();
      });
  title_search(text);
  return 0;
}
