// Line icons of the settings screens in the kit's icon form: the pane icons of the sidebar,
// the chevrons of navigation rows and the back button, the speech bubble of feedback and the
// clouds of the sync status.
#pragma once

#include "interface/design/qd_icons.h"

namespace quendrile::screens {

class SettingsIcons {
 public:
  static design::QdIcon microphone();
  static design::QdIcon article();
  static design::QdIcon textFields();
  static design::QdIcon tune();
  static design::QdIcon chevronRight();
  static design::QdIcon chevronLeft();
  static design::QdIcon speechBubble();
  // A cloud outline; with a tick inside it.
  static design::QdIcon cloud();
  static design::QdIcon cloudCheck();
  // A cross: closes a sheet.
  static design::QdIcon cross();
};

}  // namespace quendrile::screens
