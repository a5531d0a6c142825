/*
 * Maps a status tone or a notice kind to a background and text colour, and a notice kind to its
 * icon. The pairs hold pointers to QdColors members instead of colour values, so one pair serves
 * the light and the dark table alike. Notices borrow the tones' pairs, so a changed tone changes
 * its notices too.
 */
#include "interface/design/qd_kinds.h"

namespace quendrile::design {

QdTonePair qdToneColors(QdStatusTone tone) {
  switch (tone) {
    case QdStatusTone::info:
      return {&QdColors::accentSoft, &QdColors::accentText};
    case QdStatusTone::positive:
      return {&QdColors::positiveSoft, &QdColors::positiveText};
    case QdStatusTone::warning:
      return {&QdColors::warningSoft, &QdColors::warningText};
    case QdStatusTone::negative:
      return {&QdColors::negativeSoft, &QdColors::negativeText};
    case QdStatusTone::live:
      return {&QdColors::liveSoft, &QdColors::liveText};
    case QdStatusTone::neutral:
      // With no default label, the compiler can warn about a new tone without a case; unmatched
      // values get the neutral pair.
      break;
  }
  return {&QdColors::fill, &QdColors::textMuted};
}

QdTonePair qdNoticeColors(QdNoticeKind kind) {
  switch (kind) {
    case QdNoticeKind::positive:
      return qdToneColors(QdStatusTone::positive);
    case QdNoticeKind::warning:
      return qdToneColors(QdStatusTone::warning);
    case QdNoticeKind::negative:
      return qdToneColors(QdStatusTone::negative);
    case QdNoticeKind::info:
      break;
  }
  return qdToneColors(QdStatusTone::info);
}

QdIcon qdNoticeIcon(QdNoticeKind kind) {
  switch (kind) {
    case QdNoticeKind::positive:
      return QdIcons::checkCircle();
    case QdNoticeKind::warning:
      return QdIcons::warningTriangle();
    case QdNoticeKind::negative:
      return QdIcons::exclamationCircle();
    case QdNoticeKind::info:
      break;
  }
  return QdIcons::infoCircle();
}

}  // namespace quendrile::design
