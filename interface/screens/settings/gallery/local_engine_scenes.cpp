/*
 * Renders the local engine block in its states, then the licence window. Each scene runs at two
 * widths, both times on a new Sample: `before` scripts stored rows and native answers ahead of the
 * load, and `reach` clicks or sends events once the block is on screen. Installs that a scene
 * holds open are answered after its picture is saved. The licence window comes last because its
 * title is read from a block of the scenes.
 */
#include "interface/screens/settings/gallery/local_engine_scenes.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_still_render.h"
#include "interface/native/licence_registry.h"
#include "interface/native/model_notices.h"
#include "interface/screens/settings/gallery/screen_scenes.h"
#include "interface/screens/settings/licence_page.h"
#include "interface/screens/settings/local_engine_settings.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/screens/settings/settings_screen.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/tests/scripted_state.h"

namespace quendrile::screens::gallery {

namespace {

using channel::Value;

// `problem` is present in each answer and holds an empty Value when there is none. `model` is the
// state of the Qwen model as text: absent, invalid or ready in these scenes.
Value asrStatus(bool supported, const char* selected, const char* model,
                std::optional<std::string> problem = std::nullopt) {
  Value::Map map{{"supported", supported}, {"selected", selected}, {"qwenModelState", model}};
  map.emplace("problem", problem ? Value(*problem) : Value());
  return Value(std::move(map));
}

struct EngineScene {
  QString name;
  std::function<void(Sample&)> before;
  std::function<void(Sample&, LocalEngineSettings&)> reach;
};

// Plays the native side's download report. The installing scene sends 299'367'500 of 712'779'760
// bytes, a fraction just above 0.42, so rounding down also gives 42 percent.
void progress(Sample& sample, std::int64_t received, std::int64_t total) {
  sample.native.sendEvent("qwenModelProgress",
                          Value::map({{"receivedBytes", received}, {"totalBytes", total}}));
  settle();
}

// The hold must precede the click: with its answer kept back, the install stays under way while
// the scene sends progress. The renderer lets it go with answerHeld.
void startInstall(Sample& sample, LocalEngineSettings& block) {
  sample.native.hold("installQwenModel");
  block.installButton()->click();
  settle();
}

// Scrolls the settings list so that the block's section title is near the top.
void scrollTo(QWidget* block) {
  for (QWidget* up = block; up != nullptr; up = up->parentWidget()) {
    if (auto* scroll = dynamic_cast<QScrollArea*>(up)) {
      // The walk goes upwards from the block, so the scroll area's content is its ancestor, as
      // mapTo requires. The 64 pixels leave room for the title: a block at 500 scrolls to 436, one
      // at 40 stays at 0.
      const int y = block->mapTo(scroll->widget(), QPoint(0, 0)).y();
      scroll->verticalScrollBar()->setValue(std::max(0, y - 64));
      return;
    }
  }
}

}  // namespace

bool renderLocalEngineScenes(const QDir& out, const QString& theme) {
  const std::vector<EngineScene> scenes{
      // What this build answers: no Qwen helper.
      {"platform",
       [](Sample& s) {
         s.native.answer("asrStatus", asrStatus(false, "whisper", "absent", "helper_unavailable"));
       },
       {}},
      {"installing-42",
       [](Sample& s) { s.native.answer("asrStatus", asrStatus(true, "whisper", "absent")); },
       [](Sample& s, LocalEngineSettings& block) {
         startInstall(s, block);
         progress(s, 299'367'500, 712'779'760);
       }},
      {"verifying",
       [](Sample& s) { s.native.answer("asrStatus", asrStatus(true, "whisper", "absent")); },
       [](Sample& s, LocalEngineSettings& block) {
         // All bytes have arrived but the install call is still held, which is the stretch the
         // picture shows as verifying.
         startInstall(s, block);
         progress(s, 712'779'760, 712'779'760);
       }},
      {"needs-repair",
       [](Sample& s) { s.native.answer("asrStatus", asrStatus(true, "whisper", "invalid")); },
       {}},
      {"qwen-installed",
       [](Sample& s) {
         // The stored choice and the native answer both name Qwen, so the block gets the same
         // engine from either side.
         s.store.rows["local_asr_engine"] = "qwen";
         s.native.answer("asrStatus", asrStatus(true, "qwen", "ready"));
       },
       {}},
      {"failure",
       [](Sample& s) {
         s.native.answer("asrStatus", asrStatus(true, "whisper", "absent"));
         // Answered at once instead of held: the click runs straight into a failed install, with
         // no progress in between.
         s.native.answer("installQwenModel", Value(false));
       },
       [](Sample&, LocalEngineSettings& block) {
         block.installButton()->click();
         settle();
       }},
  };

  bool ok = true;
  // Declared outside the loop because the shells receive its address and the licence window reads
  // it afterwards. It has no model notices yet while the scenes run.
  native::LicenceRegistry registry;
  // The licences window's title: the label of the block's Licenses link, in the copy's words.
  QString licencesTitle;
  for (const EngineScene& scene : scenes) {
    // Two widths for six scenes make twelve pictures; the narrow window is 640 high, the wide one
    // 720.
    for (const int width : {760, 1180}) {
      Sample sample;
      if (scene.before) scene.before(sample);
      sample.load();
      GeneralSettingsPage* general = nullptr;
      const std::unique_ptr<SettingsShell> shell = galleryShell(sample.state, general, &registry);
      shell->resize(width, width == 760 ? 640 : 720);
      shell->show();
      settle();
      auto* block = general ? dynamic_cast<LocalEngineSettings*>(
                                  general->list()->rowWidget(QStringLiteral("local-engine")))
                            : nullptr;
      // Without the block there is nothing to scroll to and no licence title, so the whole run
      // ends here.
      if (block == nullptr) return false;
      // Kept as a string of its own, since the block is gone by the time the window needs it.
      licencesTitle = block->licencesLabel();
      if (scene.reach) scene.reach(sample, *block);
      settle();
      scrollTo(block);
      settle();
      ok = design::qdSaveGrab(
               *shell,
               out.filePath(QString("engine-%1-%2-%3.png").arg(theme, scene.name).arg(width))) &&
           ok;
      // Ends a held install while the shell and block still exist, so their reaction to the answer
      // runs before they are destroyed.
      sample.native.answerHeld();
      settle();
    }
  }

  native::registerModelNotices(registry);
  // `opened` is empty for the list alone and otherwise names the entry to open after the window is
  // shown.
  struct PageForm {
    const char* name;
    QSize size;
    std::optional<int> opened;
  };
  for (const PageForm& form : {PageForm{"wide", QSize(760, 540), std::nullopt},
                               PageForm{"narrow", QSize(420, 620), std::nullopt},
                               PageForm{"narrow-entry", QSize(420, 620), 1}}) {
    LicenceWindow window(QStringLiteral("Quendrile"), registry.collect(), licencesTitle);
    window.resize(form.size);
    window.show();
    settle();
    if (form.opened) window.page()->open(*form.opened);
    settle();
    ok = design::qdSaveGrab(window,
                            out.filePath(QString("licences-%1-%2.png").arg(theme, form.name))) &&
         ok;
  }
  return ok;
}

}  // namespace quendrile::screens::gallery
