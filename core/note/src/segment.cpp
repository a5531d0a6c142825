/*
 * Describes a segment's JSON form in one table used for text and value trees. The confidence has
 * its own callbacks because it is read and written as a 32-bit float.
 */
#include "core/note/segment.h"

#include "core/note/src/members.h"

namespace quendrile::note {

const json::Record<Segment>& Segment::json_record() {
  // The conf writer dereferences the optional without testing it, so it relies on the presence
  // callback that follows it.
  static const auto record =
      json::Record<Segment>("Segment", json::UnknownMembers::Skip, json::ArrayForm::EveryPosition)
          .required("t0_ms", &Segment::t0_ms)
          .required("t1_ms", &Segment::t1_ms)
          .optional("speaker", &Segment::speaker)
          .required("text", &Segment::text)
          .field(
              "conf", json::Presence::Optional,
              [](json::Reader& r, const json::Token& t, Segment& out) {
                // Integers are accepted too: 1 and 1.0 both store 1.0f.
                out.conf = detail::read_f32(r, t);
              },
              [](Segment& out) { out.conf.reset(); },
              [](json::Writer& w, const Segment& in) { w.f32(*in.conf); },
              [](const Segment& in) { return in.conf.has_value(); })
          .required("lang", &Segment::lang);
  return record;
}

std::string to_json(const Segment& segment) { return Segment::json_record().to_text(segment); }

json::Tree to_tree(const Segment& segment) { return Segment::json_record().to_tree(segment); }

json::Tree to_tree(const std::vector<Segment>& segments) { return json::to_tree(segments); }

}  // namespace quendrile::note
