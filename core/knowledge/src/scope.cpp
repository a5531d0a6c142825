#include "core/knowledge/scope.h"

#include "core/knowledge/account.h"
#include "core/unicode/white_space.h"

namespace quendrile::knowledge {
namespace {

const json::TaggedOptions& tagged_options() {
  static const json::TaggedOptions options{
      "kind",
      json::variant_names<Scope::Kind>(),
      "internally tagged enum Scope",
      /*accept_index=*/true,
      /*accept_array=*/true,
  };
  return options;
}

// The device takes no members: every other key of the object is ignored, and the array
// form allows nothing after the kind.
const json::Record<Scope::Device>& device_record() {
  static const auto record = json::Record<Scope::Device>("Device", json::UnknownMembers::Skip,
                                                         json::ArrayForm::EveryPosition);
  return record;
}

// The account takes exactly one further member, "account".
const json::Record<Scope::Account>& account_record() {
  static const auto record = json::Record<Scope::Account>("Account", json::UnknownMembers::Refuse,
                                                          json::ArrayForm::EveryPosition)
                                 .required("account", &Scope::Account::account);
  return record;
}

}  // namespace

bool is_usable_account(std::string_view account) {
  return account.size() <= kMaxAccountBytes && !unicode::is_blank(account);
}

InvalidAccountScope::InvalidAccountScope() : std::runtime_error("invalid account scope") {}

std::optional<std::string_view> account(const Scope& scope) {
  const auto* held = std::get_if<Scope::Account>(&scope.value);
  if (held == nullptr) return std::nullopt;
  const std::string& text = held->account;
  if (!is_usable_account(text)) throw InvalidAccountScope();
  return std::string_view(text);
}

Scope scope_from_json(std::string_view text) {
  json::TextReader reader(text);
  Scope scope;
  json::read_value(reader, reader.value(), scope);
  reader.finish();
  return scope;
}

}  // namespace quendrile::knowledge

namespace quendrile::json {

void ValueRead<knowledge::Scope>::read(Reader& r, const Token& t, knowledge::Scope& out) {
  using knowledge::Scope;
  const Tagged tagged = read_tagged(r, t, knowledge::tagged_options());
  // The alternative's members are read from what the tagged reader held; a failure there
  // is reported where the scope ends.
  try {
    if (names::entries<Scope::Kind>[tagged.variant].first == Scope::Kind::Device)
      out.value = knowledge::device_record().from_held(tagged.rest);
    else
      out.value = knowledge::account_record().from_held(tagged.rest);
  } catch (const Error& e) {
    r.fail(e.detail());
  }
}

std::string ValueRead<knowledge::Scope>::expected() { return knowledge::tagged_options().expected; }

void ValueWrite<knowledge::Scope>::write(Writer& w, const knowledge::Scope& in) {
  const auto kind = static_cast<std::size_t>(in.kind());
  w.begin_object().key("kind").string(knowledge::tagged_options().variants[kind]);
  if (const auto* account = std::get_if<knowledge::Scope::Account>(&in.value))
    w.key("account").string(account->account);
  w.end_object();
}

}  // namespace quendrile::json
