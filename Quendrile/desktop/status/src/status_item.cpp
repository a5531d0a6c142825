/*
 * Keeps the tray icon, its menu and the spoken announcements in step with the application's state.
 * The entry points store what they are told and call draw(), which derives glyph, tooltip and menu
 * heading from the stored feedback, readiness and recording start. One timer redraws each second
 * while a recording runs, and a faster one only repaints the moving glyphs. The top-level menu
 * entries are created once in the constructor; later changes retitle them and replace their
 * submenus. Whether entries are enabled is settled each time the menu is about to open.
 */
#include "Quendrile/desktop/status/status_item.h"

#include <QApplication>
#include <QEvent>
#include <cmath>
#include <numbers>

#include "Quendrile/desktop/hud/hud.h"
#include "Quendrile/desktop/hud/hud_geometry.h"

namespace quendrile::desktop {

using Steady = std::chrono::steady_clock;

// An unknown value reads as cleaned in the title, while rebuild() ticks a choice only on an exact
// match, so such a value leaves the submenu without a tick.
std::string processingTitle(const MenuStrings& copy, const std::string& processing) {
  if (processing == "verbatim") return copy.verbatim;
  if (processing == "polish") return copy.polish;
  return copy.cleaned;
}

StatusItem::StatusItem(StatusIcon& icon, Announcer& announcer, StatusItemCallbacks callbacks,
                       Clock clock)
    : icon_(icon),
      announcer_(announcer),
      callbacks_(std::move(callbacks)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      menu_(std::make_unique<QMenu>()) {
  motionStart_ = clock_();
  // An empty action leaves the entry unconnected, as for the heading and the two submenu entries.
  auto add = [&](const std::string& title, const std::function<void()>& action) {
    QAction* item = menu_->addAction(QString::fromStdString(title));
    if (action) QObject::connect(item, &QAction::triggered, this, [action] { action(); });
    return item;
  };
  // Wraps a callback so that an unset one does nothing when its entry is clicked. The wrapper
  // holds its own copy, taken here at construction.
  auto call = [](const std::function<void()>& f) {
    return [f] {
      if (f) f();
    };
  };
  entries_.statusHeading = add("", {});
  entries_.statusHeading->setEnabled(false);
  entries_.pasteItem = add(copy_.pasteLast, call(callbacks_.onPasteLast));
  entries_.undoPolishItem = add(copy_.undoPolish, call(callbacks_.onUndoPolish));
  entries_.fixWordItem = add(copy_.fixWord, call(callbacks_.onFixWord));
  menu_->addSeparator();
  entries_.processingItem = add(copy_.processing, {});
  entries_.languageItem = add(copy_.language, {});
  menu_->addSeparator();
  entries_.openItem = add(copy_.open, call(callbacks_.onOpen));
  entries_.settingsItem = add(copy_.settings, call(callbacks_.onOpenSettings));
  entries_.settingsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  entries_.quitItem = add(copy_.quit, call(callbacks_.onQuit));
  entries_.quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });

  recordingTimer_.setInterval(1000);
  QObject::connect(&recordingTimer_, &QTimer::timeout, this, [this] { draw(); });
  motionTimer_.setInterval(100);
  QObject::connect(&motionTimer_, &QTimer::timeout, this, [this] { tick(); });

  // Needs all entries to exist, as it retitles them without checking for null. draw() follows
  // later and fills in the heading.
  rebuild();
  icon_.setMenu(menu_.get());
  icon_.setOnActivate(call(callbacks_.onOpen));
  // Palette changes are sent to the application object, so the filter has to sit there.
  if (qApp) qApp->installEventFilter(this);
  draw();
}

StatusItem::~StatusItem() {
  recordingTimer_.stop();
  motionTimer_.stop();
  if (qApp) qApp->removeEventFilter(this);
}

bool StatusItem::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the application has handled the event, so the redraw waits for the next
  // turn of the event loop. With this object as context, the call is dropped if the item is
  // destroyed first.
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
    QTimer::singleShot(0, this, [this] { draw(); });
  return QObject::eventFilter(watched, event);
}

void StatusItem::apply(const MenuStrings::Map& map, const std::vector<std::string>& languages,
                       std::string language, std::string processing) {
  copy_ = MenuStrings(map);
  languages_.clear();
  for (const std::string& text : languages) {
    const auto bar = text.find('|');
    // Each language comes as "code|label", split at the first bar: "de|Deutsch" gives de and
    // Deutsch. Text without a bar, or with nothing on one side of it, is skipped.
    if (bar == std::string::npos || bar == 0 || bar + 1 == text.size()) continue;
    languages_.emplace_back(text.substr(0, bar), text.substr(bar + 1));
  }
  currentLanguage_ = std::move(language);
  currentProcessing_ = std::move(processing);
  rebuild();
  draw();
}

// Brings the menu in line with copy_, languages_ and the two current choices, so these must be set
// first. The ticks come from those values and not from clicks: a pick is only reported through its
// callback, and the stored choice changes when apply() brings the new one.
void StatusItem::rebuild() {
  auto retitle = [](QAction* item, const std::string& text) {
    item->setText(QString::fromStdString(text));
  };
  retitle(entries_.openItem, copy_.open);
  retitle(entries_.settingsItem, copy_.settings);
  retitle(entries_.pasteItem, copy_.pasteLast);
  retitle(entries_.undoPolishItem, copy_.undoPolish);
  retitle(entries_.fixWordItem, copy_.fixWord);
  retitle(entries_.quitItem, copy_.quit);

  std::string languageTitle = copy_.language;
  for (const auto& [code, label] : languages_) {
    // The current label is added to the title, as in ": Deutsch"; a code not in the list leaves
    // the bare title.
    if (code == currentLanguage_) {
      languageTitle += ": " + label;
      break;
    }
  }
  retitle(entries_.languageItem, languageTitle);
  retitle(entries_.processingItem,
          copy_.processing + ": " + processingTitle(copy_, currentProcessing_));

  auto submenu = [this](QAction* item) {
    // Deleted later, because a pick callback that leads back to apply() gets here while an action
    // of the old submenu is still emitting its signal.
    if (QMenu* old = item->menu()) old->deleteLater();
    auto* menu = new QMenu(menu_.get());
    item->setMenu(menu);
    return menu;
  };
  auto choice = [](QMenu* menu, const std::string& title, const std::string& value, bool marked) {
    QAction* action = menu->addAction(QString::fromStdString(title));
    action->setData(QString::fromStdString(value));
    action->setCheckable(true);
    action->setChecked(marked);
    return action;
  };

  // With no languages the entry is hidden and its previous submenu stays attached until a list
  // arrives.
  entries_.languageItem->setVisible(!languages_.empty());
  if (!languages_.empty()) {
    QMenu* menu = submenu(entries_.languageItem);
    for (const auto& [code, label] : languages_) {
      QAction* action = choice(menu, label, code, code == currentLanguage_);
      QObject::connect(action, &QAction::triggered, this, [this, action] {
        const QVariant value = action->data();
        if (value.typeId() == QMetaType::QString && callbacks_.onPickLanguage)
          callbacks_.onPickLanguage(value.toString().toStdString());
      });
    }
  }
  QMenu* modes = submenu(entries_.processingItem);
  std::vector<std::pair<std::string, std::string>> choices = {{copy_.verbatim, "verbatim"},
                                                              {copy_.cleaned, "exact_clean"}};
  // A build without the polish service offers neither it nor its undo.
  if (copy_.polishOffered) choices.emplace_back(copy_.polish, "polish");
  entries_.undoPolishItem->setVisible(copy_.polishOffered);
  for (const auto& [title, value] : choices) {
    QAction* action = choice(modes, title, value, value == currentProcessing_);
    QObject::connect(action, &QAction::triggered, this, [this, action] {
      const QVariant data = action->data();
      if (data.typeId() == QMetaType::QString && callbacks_.onPickProcessing)
        callbacks_.onPickProcessing(data.toString().toStdString());
    });
  }
}

void StatusItem::menuNeedsUpdate() {
  // Looks only at the state given to show(), so a running meeting recording does not count as
  // busy.
  const bool busy = state_ == "listening" || state_ == "processing";
  // The callbacks are asked afresh at each opening, but not while busy. An unset callback leaves
  // its entries disabled.
  const bool hasLast =
      !busy && callbacks_.hasLastTranscription && callbacks_.hasLastTranscription();
  const bool canUndo = !busy && callbacks_.canUndoPolish && callbacks_.canUndoPolish();
  entries_.openItem->setEnabled(!busy);
  entries_.settingsItem->setEnabled(!busy);
  entries_.pasteItem->setEnabled(hasLast);
  entries_.fixWordItem->setEnabled(hasLast);
  entries_.undoPolishItem->setEnabled(canUndo);
  entries_.statusHeading->setEnabled(false);
  entries_.processingItem->setEnabled(true);
  entries_.languageItem->setEnabled(true);
  entries_.quitItem->setEnabled(true);
}

void StatusItem::show(const std::string& state, const std::optional<std::string>& outcome) {
  // A repeated report ends here, so the same feedback is not announced twice in a row.
  if (state == state_ && outcome == outcome_) return;
  std::optional<std::string_view> detail;
  if (outcome) detail = *outcome;
  // The choice depends on the step from the old state to the new one, so it must be made before
  // state_ is overwritten.
  const auto selected = NativeFeedback::select(state_, state, detail);
  state_ = state;
  outcome_ = outcome;
  // A step that selects no feedback falls back to the resting one and is not announced.
  feedback_ = selected.value_or(NativeFeedback::of(NativeFeedback::Kind::ready));
  draw();
  if (selected) announce(selected->label(copy_));
}

void StatusItem::setReady(bool ready) {
  if (ready == ready_) return;
  ready_ = ready;
  draw();
}

void StatusItem::showRecording(bool recording, double elapsed) {
  // Stopping first restarts the one-second rhythm from this call, even if a recording was already
  // shown.
  recordingTimer_.stop();
  if (recording) {
    // The start is moved back by the time already recorded: with 65 seconds elapsed the title
    // begins at 01:05. A negative value counts as zero.
    recordingSince_ = clock_() - std::chrono::duration_cast<Steady::duration>(
                                     std::chrono::duration<double>(std::max(0.0, elapsed)));
    recordingTimer_.start();
  } else {
    recordingSince_.reset();
  }
  draw();
}

double StatusItem::secondsSince(Steady::time_point start) const {
  return std::chrono::duration<double>(clock_() - start).count();
}

void StatusItem::draw() {
  // Resting without a loaded engine: the status asks for attention rather than saying "Ready".
  const bool unready = !ready_ && !recordingSince_ && feedback_.is(NativeFeedback::Kind::ready);
  const StatusGlyph glyph = unready ? StatusGlyph::attention
                                    : status_glyph::select(feedback_, recordingSince_.has_value());
  if (unready) {
    title_.clear();
    statusText_ = QString::fromStdString(copy_.tipProblem);
  } else if (!recordingSince_) {
    title_.clear();
    statusText_ = QString::fromStdString(feedback_.label(copy_));
  } else {
    const double since = secondsSince(*recordingSince_);
    const long long s = since < 1 ? 0 : static_cast<long long>(since);
    // Minutes are not folded into hours, so 3725 seconds read 62:05. The leading space also
    // separates the time from the text it is appended to below.
    title_ = QString::asprintf(" %02lld:%02lld", s / 60, s % 60);
    // A meeting is recorded, not listened to for a dictation.
    statusText_ = QString::fromStdString(copy_.tipIdle + " \u2014 " + copy_.recording) + title_;
  }
  // The motion restarts only when the glyph changes; otherwise each redraw of the recording timer
  // would throw the pulse back to its beginning. Filling three levels also gives tick() the
  // history it shifts.
  if (!shownGlyph_ || *shownGlyph_ != glyph) {
    shownGlyph_ = glyph;
    motionStart_ = clock_();
    levels_.assign(3, 0.0);
  }
  drawGlyph();
  updateMotion();
  icon_.setToolTip(statusText_);
  entries_.statusHeading->setText(statusText_);
}

void StatusItem::drawGlyph() {
  if (!shownGlyph_) return;
  const hud::DisplayOptions options = hud::displayOptions();
  const bool dark = icon_.darkPanel();
  const double scale = qApp ? qApp->devicePixelRatio() : 1.0;
  const double t = secondsSince(motionStart_);
  // A cosine wave from 0 up to 1 and back: with a period of 1.1 seconds it peaks at 0.55. Reduced
  // motion holds it at 0, which is the full size and opacity.
  auto pulse = [&](double period) {
    return options.reduceMotion ? 0.0 : (1 - std::cos(2 * std::numbers::pi * t / period)) / 2;
  };
  switch (*shownGlyph_) {
    case StatusGlyph::listening:
      image_ = status_glyph::listening(
          options.reduceMotion ? std::vector<double>(status_glyph::restingLevels.begin(),
                                                     status_glyph::restingLevels.end())
                               : levels_,
          dark, scale);
      break;
    case StatusGlyph::processing:
      image_ = status_glyph::breathing(pulse(1.1), dark, scale);
      break;
    case StatusGlyph::recording:
      image_ = status_glyph::recordingDot(pulse(1.4), dark, scale);
      break;
    case StatusGlyph::attention:
      image_ = status_glyph::attention(dark, options.increaseContrast, scale);
      break;
    case StatusGlyph::ready:
      image_ = status_glyph::mark(dark, scale);
      break;
  }
  // image_ keeps the glyph in its own proportions; only the icon receives the square one.
  icon_.setImage(status_glyph::squared(image_));
}

void StatusItem::updateMotion() {
  const bool moving = shownGlyph_ && (*shownGlyph_ == StatusGlyph::listening ||
                                      *shownGlyph_ == StatusGlyph::processing ||
                                      *shownGlyph_ == StatusGlyph::recording);
  // Only the pulse stops under reduced motion. The recording time still advances, because it hangs
  // on the other timer.
  if (!moving || hud::displayOptions().reduceMotion)
    motionTimer_.stop();
  else if (!motionTimer_.isActive())
    motionTimer_.start();
}

void StatusItem::tick() {
  if (shownGlyph_ == StatusGlyph::listening) {
    // Drops the oldest level and appends the newest, so the length stays three as barHeights()
    // expects: {0.1, 0.2, 0.3} followed by 0.5 becomes {0.2, 0.3, 0.5}. Without a level source the
    // new value is shaped from 0.
    levels_.erase(levels_.begin());
    levels_.push_back(hud::shaped(level ? level() : 0.0f));
  }
  drawGlyph();
}

void StatusItem::announceCancelConfirm() { announce(copy_.live("cancel_confirm")); }

// Speaks the result as if a dictation had just finished, leaving state_, the feedback and the icon
// untouched.
void StatusItem::announcePaste(const std::string& outcome) {
  if (const auto selected = NativeFeedback::select("idle", "finished", outcome))
    announce(selected->label(copy_));
}

void StatusItem::announceNotice(const std::string& key) { announce(copy_.live(key)); }

void StatusItem::announceFeedback(const NativeFeedback& feedback) {
  announce(feedback.label(copy_));
}

}  // namespace quendrile::desktop
