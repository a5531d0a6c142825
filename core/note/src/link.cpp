#include "core/note/link.h"

#include <array>

namespace quendrile::note {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The members of each kind, read from what the tagged reader gathered.
const json::Record<Link::DerivedFrom>& derived_from_record() {
  static const auto record =
      json::Record<Link::DerivedFrom>("DerivedFrom", json::UnknownMembers::Skip,
                                      json::ArrayForm::EveryPosition)
          .required("note_id", &Link::DerivedFrom::note_id)
          .required("template", &Link::DerivedFrom::template_);
  return record;
}
const json::Record<Link::MergedFrom>& merged_from_record() {
  static const auto record =
      json::Record<Link::MergedFrom>("MergedFrom", json::UnknownMembers::Skip,
                                     json::ArrayForm::EveryPosition)
          .required("note_id", &Link::MergedFrom::note_id);
  return record;
}
const json::Record<Link::SamePerson>& same_person_record() {
  static const auto record =
      json::Record<Link::SamePerson>("SamePerson", json::UnknownMembers::Skip,
                                     json::ArrayForm::EveryPosition)
          .required("person", &Link::SamePerson::person);
  return record;
}
const json::Record<Link::Project>& project_record() {
  static const auto record = json::Record<Link::Project>("Project", json::UnknownMembers::Skip,
                                                         json::ArrayForm::EveryPosition)
                                 .required("project", &Link::Project::project);
  return record;
}

const json::TaggedOptions& tagged_options() {
  static const json::TaggedOptions options{
      "kind",
      {"derived_from", "merged_from", "same_person", "project"},
      "internally tagged enum Link",
      /*accept_index=*/false,
      /*accept_array=*/true,
  };
  return options;
}

}  // namespace

std::string_view kind_text(Link::Kind kind) {
  return tagged_options().variants[static_cast<std::size_t>(kind)];
}

Link Link::from_json(std::string_view text) {
  json::TextReader reader(text);
  Link link;
  json::read_value(reader, reader.value(), link);
  reader.finish();
  return link;
}

std::string to_json(const Link& link) {
  json::Writer writer;
  json::write_value(writer, link);
  return writer.take();
}

json::Tree to_tree(const Link& link) {
  json::Tree tree = json::Tree::object();
  tree["kind"] = kind_text(link.kind());
  std::visit(Overloaded{
                 [&](const Link::DerivedFrom& l) {
                   tree["note_id"] = l.note_id;
                   tree["template"] = l.template_;
                 },
                 [&](const Link::MergedFrom& l) { tree["note_id"] = l.note_id; },
                 [&](const Link::SamePerson& l) { tree["person"] = l.person; },
                 [&](const Link::Project& l) { tree["project"] = l.project; },
             },
             link.value);
  return tree;
}

json::Tree to_tree(const std::vector<Link>& links) {
  json::Tree tree = json::Tree::array();
  for (const Link& link : links) tree.push_back(to_tree(link));
  return tree;
}

}  // namespace quendrile::note

namespace quendrile::json {

void ValueRead<note::Link>::read(Reader& r, const Token& t, note::Link& out) {
  using note::Link;
  const Tagged tagged = read_tagged(r, t, note::tagged_options());
  // The kind's members are read from the gathered members; a failure there is
  // reported at the end of the link.
  try {
    switch (static_cast<Link::Kind>(tagged.variant)) {
      case Link::Kind::DerivedFrom:
        out.value = note::derived_from_record().from_held(tagged.rest);
        break;
      case Link::Kind::MergedFrom:
        out.value = note::merged_from_record().from_held(tagged.rest);
        break;
      case Link::Kind::SamePerson:
        out.value = note::same_person_record().from_held(tagged.rest);
        break;
      case Link::Kind::Project:
        out.value = note::project_record().from_held(tagged.rest);
        break;
    }
  } catch (const Error& e) {
    r.fail(e.detail());
  }
}

std::string ValueRead<note::Link>::expected() { return note::tagged_options().expected; }

void ValueWrite<note::Link>::write(Writer& w, const note::Link& link) {
  using note::Link;
  w.begin_object().key("kind").string(note::kind_text(link.kind()));
  std::visit(note::Overloaded{
                 [&](const Link::DerivedFrom& l) {
                   w.key("note_id").string(l.note_id).key("template").string(l.template_);
                 },
                 [&](const Link::MergedFrom& l) { w.key("note_id").string(l.note_id); },
                 [&](const Link::SamePerson& l) { w.key("person").string(l.person); },
                 [&](const Link::Project& l) { w.key("project").string(l.project); },
             },
             link.value);
  w.end_object();
}

}  // namespace quendrile::json
