/*
 * Turns the live status, menu and notice tables into output values and the JSON records that
 * describe them. Each type passes the same row list to text_record and to texts_of, so keys and
 * texts come from one source and keep one order.
 */
#include "core/copy/status_records.h"

#include "core/copy/status.h"
#include "core/copy/text_record.h"

namespace quendrile::copy {

const json::Record<LiveStatusOut>& LiveStatusOut::json_record() {
  // Built from the rows once, on first use, then shared by later calls.
  static const auto record = text_record<LiveStatusOut>("LiveStatusOut", live_status_rows());
  return record;
}
LiveStatusOut LiveStatusOut::of(Locale locale, Platform platform) {
  return {texts_of(live_status_rows(), locale, platform)};
}

const json::Record<MenuOut>& MenuOut::json_record() {
  static const auto record = text_record<MenuOut>("MenuOut", menu_rows());
  return record;
}
MenuOut MenuOut::of(Locale locale, Platform platform) {
  return {texts_of(menu_rows(), locale, platform)};
}

const json::Record<NoticeOut>& NoticeOut::json_record() {
  static const auto record = text_record<NoticeOut>("NoticeOut", notice_rows());
  return record;
}
NoticeOut NoticeOut::of(Locale locale, Platform platform) {
  return {texts_of(notice_rows(), locale, platform)};
}

}  // namespace quendrile::copy
