// Renders every design-kit component in each of its states, and the desktop page frame, in the
// light and the dark theme, to PNG files for review.
//
//   quendrile_design_gallery [output-folder] [--scale N]
//
// Writes gallery-light.png, gallery-dark.png, page-light.png and page-dark.png.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_multiline_field.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_style.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/quendrile_mark.h"
#include "interface/design/shortcut_label.h"

using namespace quendrile::design;

namespace {

// Stands in where a control needs a handler but a click has nothing to do. It is not the same as
// an empty std::function, which buttons() passes for the disabled state.
void noop() {}

// Paints the canvas colour behind its children.
class Canvas : public QWidget {
 public:
  // The role is a pointer to a colour member, not a colour, so the value is looked up in the theme
  // each time the canvas paints.
  explicit Canvas(QRgb QdColors::*role = &QdColors::canvas) : role_(role) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).*role_));
  }

 private:
  QRgb QdColors::*role_;
};

QdText* caption(const QString& text, QWidget* parent = nullptr) {
  return new QdText(text, QdScale::label(), &QdColors::textMuted, parent);
}

// Delivers a focus-in event straight to the widget without moving the real keyboard focus. Several
// widgets can therefore look focused in one picture, which real focus would not allow. sendEvent
// returns only after delivery, so the event can live on the stack.
void focus(QWidget* widget) {
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(widget, &in);
}

// A picture of the widget holding the keyboard focus of a window of its own, for states that
// only real focus shows.
QWidget* focusedSnapshot(QWidget* widget) {
  // Adding the widget to this window's layout makes the window its parent, so the widget is
  // deleted with the window on return. Callers must finish setting it up beforehand and keep only
  // the returned label.
  Canvas window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(widget);
  window.adjustSize();
  window.show();
  window.activateWindow();
  widget->setFocus(Qt::TabFocusReason);
  // Showing, activation and focus changes arrive as events, so they are processed before the grab;
  // otherwise the picture could miss the focused look.
  QApplication::processEvents();
  auto* picture = new QLabel;
  // The geometry is in the window's coordinates, so the grab is cropped to the widget alone.
  picture->setPixmap(window.grab(widget->geometry()));
  return picture;
}

// Lines widgets up from the left. The holder's layout takes them over as children, so deleting the
// holder deletes them too.
QWidget* row(const std::vector<QWidget*>& widgets, int spacing = 8) {
  auto* holder = new QWidget;
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* w : widgets) layout->addWidget(w, 0, Qt::AlignVCenter);
  // The trailing stretch takes the spare width, which keeps the widgets together at the left
  // instead of spread over the row.
  layout->addStretch(1);
  return holder;
}

// A heading over content.
QWidget* stacked(QWidget* heading, QWidget* content, int spacing) {
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->addWidget(heading);
  layout->addWidget(content);
  return holder;
}

QWidget* section(const QString& title, QWidget* content) {
  return stacked(new QdText(title, QdScale::heading(), &QdColors::text), content, 8);
}

QWidget* labelled(const QString& text, QWidget* content) {
  return stacked(caption(text), content, 4);
}

// Lays the buttons out as a table with one row per kind and one column per state. Row 0 holds the
// state names and column 0 the kind names, so kind k in state s sits at row k + 1, column s + 1:
// the disabled "Delete" (k = 3, s = 4) is at row 4, column 5.
QWidget* buttons() {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(8);
  layout->setVerticalSpacing(6);
  const char* states[] = {"normal", "hovered", "pressed", "focused", "disabled", "busy"};
  for (int s = 0; s < 6; ++s) layout->addWidget(caption(states[s]), 0, s + 1);
  layout->setColumnMinimumWidth(0, 72);
  const QString labels[] = {"Save changes", "Export", "Learn more", "Delete"};
  for (int k = 0; k < 4; ++k) {
    // The cast ties the loop index to the order of QdButtonKind, and labels and kQdButtonKindNames
    // are read with the same index. Reordering the enumeration means reordering labels as well.
    const auto kind = static_cast<QdButtonKind>(k);
    layout->addWidget(
        caption(QString::fromUtf8(kQdButtonKindNames[k].data(), kQdButtonKindNames[k].size())),
        k + 1, 0, Qt::AlignVCenter);
    for (int s = 0; s < 6; ++s) {
      // The disabled column differs from the normal one only in its empty handler; setEnabled is
      // not called here.
      auto* button = new QdButton(labels[k], s == 4 ? std::function<void()>() : noop, kind);
      // No pointer is over the button while the picture is made, so the attribute Qt keeps for
      // hovering is set by hand.
      if (s == 1) button->setAttribute(Qt::WA_UnderMouse, true);
      if (s == 2) button->setDown(true);
      if (s == 3) focus(button);
      if (s == 5) button->setBusy(true);
      layout->addWidget(button, k + 1, s + 1, Qt::AlignLeft);
    }
  }
  auto* expanded = new QdButton("Continue", noop, QdButtonKind::primary);
  expanded->setExpand(true);
  layout->addWidget(caption("expand"), 5, 0, Qt::AlignVCenter);
  // Row 5 follows the four kinds, and the button spans columns 1 to 3 so that its expansion has
  // room to show.
  layout->addWidget(expanded, 5, 1, 1, 3);
  // The last state is in column 6, so the empty column 7 takes the surplus width and the state
  // columns stay close together.
  layout->setColumnStretch(7, 1);

  auto* wrapping =
      new QdButton("A long label that wraps within the room it has", noop, QdButtonKind::secondary);
  // The fixed width is narrower than the label on one line, which forces the wrap being shown.
  wrapping->setFixedWidth(180);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(grid);
  column->addWidget(row({caption("wrapping label"), wrapping}));
  return holder;
}

// Shows the same three options in four situations. The value "year" is not among them, which gives
// the case with nothing selected. The hovered and focused examples mark a different option from
// the selected one, such as "month" hovered while "day" is selected, so the two looks can be told
// apart.
QWidget* segments() {
  const QdSegmentOptions options{{"day", "Day"}, {"week", "Week"}, {"month", "Month"}};
  auto* selected = new QdSegment({options, "week", [](const QString&) {}});
  auto* none = new QdSegment({options, "year", [](const QString&) {}});
  auto* hovered = new QdSegment({options, "day", [](const QString&) {}});
  hovered->option("month")->setAttribute(Qt::WA_UnderMouse, true);
  auto* focused = new QdSegment({options, "month", [](const QString&) {}});
  focus(focused->option("day"));
  return row({labelled("selected", selected), labelled("no match", none),
              labelled("hovered option", hovered), labelled("focused option", focused)},
             20);
}

// Shows a whole card beside one assembled from slices. The two flags of a slice say whether it is
// the top and the bottom of the card: the header is (true, false), the first row (false, false),
// the last row (false, true), and a slice standing alone (true, true).
QWidget* cards() {
  auto* card =
      new QdCard(new QdText("A card holds related content on the surface colour, "
                            "with a hairline border.",
                            QdScale::body(), &QdColors::textSecondary));
  card->setFixedWidth(260);

  auto* stack = new QWidget;
  auto* stackLayout = new QVBoxLayout(stack);
  stackLayout->setContentsMargins(0, 0, 0, 0);
  // Slices must touch to read as one card, so there is no spacing between them.
  stackLayout->setSpacing(0);
  stackLayout->addWidget(new QdCardSlice(
      new QdCardHeader("RECENT", new QdButton("View all", noop, QdButtonKind::quiet)), true,
      false));
  for (int i = 0; i < 2; ++i) {
    auto* content = new QWidget;
    auto* l = new QHBoxLayout(content);
    l->setContentsMargins(14, 10, 14, 10);
    l->addWidget(
        new QdText(i == 0 ? "Weekly sync" : "Design review", QdScale::body(), &QdColors::text), 1);
    l->addWidget(new QdText(i == 0 ? "12:40" : "3:05", QdScale::meta(), &QdColors::textMuted));
    stackLayout->addWidget(new QdCardSlice(content, false, i == 1));
  }
  stack->setFixedWidth(260);

  auto* single = new QdCardSlice(new QdCardHeader("Single slice"), true, true);
  single->setFixedWidth(200);
  return row({card, stack, single}, 20);
}

// Contrasts a titled group with dividers and a minimum row height against one with none of these.
QWidget* sectionGroups() {
  auto makeRow = [](const QString& text, const QString& detail) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // The stretch factor gives the spare width to the text, which pushes the detail to the right
    // edge of the row.
    l->addWidget(new QdText(text, QdScale::body(), &QdColors::text), 1);
    l->addWidget(new QdText(detail, QdScale::caption(), &QdColors::textMuted));
    return w;
  };
  auto* withDividers = new QdSectionGroup(
      {.title = "SHORTCUTS", .dividers = true, .padding = std::nullopt, .rowMinHeight = 40},
      {makeRow("Dictate", shortcutLabel("Meta+Shift+Space")),
       makeRow("Quick note", shortcutLabel("Control+Alt+D")),
       makeRow("Push to talk", shortcutLabel("RightAlt"))});
  withDividers->setFixedWidth(300);
  auto* plain = new QdSectionGroup(
      {.title = std::nullopt,
       .dividers = false,
       .padding = std::nullopt,
       .rowMinHeight = std::nullopt},
      {makeRow("Language", "English"), makeRow("Model", "Whisper large v3 turbo")});
  plain->setFixedWidth(300);
  return row({withDividers, plain}, 20);
}

// Each row is one notice kind, without an action on the left and with one on the right. Titles and
// bodies are read with the index that is cast to QdNoticeKind, so both arrays must follow the
// order of that enumeration.
QWidget* notices() {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  const char* titles[] = {"Model is downloading", "Saved to your library", "Microphone is muted",
                          "Could not reach the service"};
  const char* bodies[] = {"Dictation works offline once the download finishes.",
                          "The recording and its transcript are ready.",
                          "Check the input device in Settings before you start.",
                          "Check your connection and try again."};
  for (int k = 0; k < 4; ++k) {
    const auto kind = static_cast<QdNoticeKind>(k);
    auto* plain = new QdNotice(titles[k], bodies[k], kind);
    auto* withAction = new QdNotice(titles[k], bodies[k], kind, "Try again", noop);
    plain->setFixedWidth(330);
    withAction->setFixedWidth(330);
    // Top alignment keeps a notice at its own height when its neighbour in the row is taller;
    // without it the grid would stretch the shorter one.
    layout->addWidget(plain, k, 0, Qt::AlignTop);
    layout->addWidget(withAction, k, 1, Qt::AlignTop);
  }
  layout->setColumnStretch(2, 1);
  return grid;
}

QWidget* badgesAndTags() {
  std::vector<QWidget*> badges;
  const char* labels[] = {"Idle", "Syncing", "Ready", "Needs access", "Failed", "Recording"};
  const QdIcon icons[] = {QdIcons::dot(),
                          QdIcons::infoCircle(),
                          QdIcons::check(),
                          QdIcons::warningTriangle(),
                          QdIcons::exclamationCircle(),
                          QdIcons::dot()};
  // One index selects the label, the icon and the tone, so the two arrays above must stay in the
  // order of QdStatusTone.
  for (int t = 0; t < 6; ++t) {
    badges.push_back(new QdStatusBadge(labels[t], icons[t], static_cast<QdStatusTone>(t)));
  }
  auto* tags = row({new QdTag("meeting"), new QdTag("2 speakers"), new QdTag("12:05"),
                    new QdTag("NEW", true), new QdTag("BETA", true)},
                   6);
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(row(badges, 6));
  layout->addWidget(tags);
  return holder;
}

// Shows the input controls in their states. A focused field ends up here as a picture, not as a
// live field, because only one widget at a time can hold the real focus.
QWidget* fields() {
  auto field = [](const QString& text, const QString& placeholder, bool error, bool focused,
                  bool enabled, bool readOnly = false) {
    auto* edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    // The error state is a dynamic property, set before the widget is first shown or photographed.
    edit->setProperty(kQdErrorProperty, error);
    edit->setEnabled(enabled);
    edit->setReadOnly(readOnly);
    edit->setFixedWidth(150);
    // This has to stay the last step: the snapshot is fixed once taken and the field itself is
    // then gone, so a later setter would change nothing or touch a deleted widget.
    return focused ? focusedSnapshot(edit) : edit;
  };
  auto* combo = new QComboBox;
  combo->addItems({"English", "한국어", "日本語", "中文", "Español"});
  auto* select = new QdSelectFrame(combo);
  select->setFixedWidth(160);
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(row({labelled("text field", field("", "Search notes", false, false, true)),
                         labelled("focused", field("Quarterly plan", "", false, true, true)),
                         labelled("error", field("not-an-email", "", true, false, true)),
                         labelled("error, focused", field("not-an-email", "", true, true, true)),
                         labelled("disabled", field("Disabled", "", false, false, false)),
                         labelled("select frame", select)},
                        12));
  auto* notes = new QdMultilineField(220);
  notes->editor()->setPlainText("Shipped on Friday.\nFollow up with the pilot teams.");
  auto* lockedNotes = new QdMultilineField(220);
  lockedNotes->editor()->setPlainText("Shipped on Friday.\nFollow up with the pilot teams.");
  lockedNotes->editor()->setReadOnly(true);
  layout->addWidget(
      row({labelled("read-only", field("Pricing review", "", false, false, true, true)),
           labelled("read-only, focused", field("Pricing review", "", false, true, true, true))},
          12));
  layout->addWidget(
      row({labelled("multi-line", notes), labelled("multi-line, read-only", lockedNotes)}, 12));
  return holder;
}

// Covers progress with a known fraction, with none (std::nullopt) and at its end (1.0), then empty
// states with and without an action, and the error screen.
QWidget* blocks() {
  auto* determinate = new QdProgress(0.42, "Transcribing 42%");
  determinate->setFixedWidth(200);
  auto* indeterminate = new QdProgress(std::nullopt, "Preparing the model");
  indeterminate->setFixedWidth(200);
  auto* done = new QdProgress(1.0, "Done");
  done->setFixedWidth(200);
  auto* empty = new QdEmptyState("No recordings yet",
                                 "Start a recording and it will appear here with its "
                                 "transcript.",
                                 "New recording", noop);
  auto* emptyPlain = new QdEmptyState("Nothing matches", "Try another search.");
  auto* error =
      new QdErrorScreen("The library could not be opened",
                        "The database file is locked by another program.", "Try again", noop);
  // The fixed size gives the screen a bounded place in the row beside the empty states.
  error->setFixedSize(480, 190);
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(row({determinate, indeterminate, done}, 24));
  layout->addWidget(row({empty, emptyPlain, error}, 24));
  return holder;
}

// Prints one sample line in each text style, mixing digits, punctuation, Hangul, kana and Han
// characters so that the faces used for each script can be compared on one line.
QWidget* typeScale() {
  struct Entry {
    const char* name;
    // Holds the function, not its result; the style is made when the row is built.
    QdTextStyle (*style)();
  };
  const Entry entries[] = {{"display", &QdScale::display},       {"title", &QdScale::title},
                           {"heading", &QdScale::heading},       {"body", &QdScale::body},
                           {"bodyStrong", &QdScale::bodyStrong}, {"button", &QdScale::button},
                           {"caption", &QdScale::caption},       {"mono", &QdScale::mono},
                           {"label", &QdScale::label},           {"meta", &QdScale::meta}};
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(16);
  layout->setVerticalSpacing(4);
  int r = 0;
  for (const Entry& e : entries) {
    layout->addWidget(caption(e.name), r, 0, Qt::AlignVCenter);
    layout->addWidget(
        new QdText("Dictation 1,024 · 12:40 · 한국어 日本語 中文", e.style(), &QdColors::text), r,
        1);
    ++r;
  }
  std::vector<QWidget*> marks;
  for (int size : {16, 24, 32, 64}) {
    // The mark is handed a finished colour, read from the application's theme at this moment. The
    // theme must therefore be applied before the gallery is built, unlike for Canvas, which looks
    // its colour up when painting.
    marks.push_back(new QuendrileMark(size, QdColors::c(QdThemeAccess::applicationColors().text)));
  }
  // After the loop r is the first free row: the ten styles fill rows 0 to 9, so the marks go to
  // row 10.
  layout->addWidget(caption("mark"), r, 0, Qt::AlignVCenter);
  layout->addWidget(row(marks, 16), r, 1);
  layout->setColumnStretch(1, 1);
  return grid;
}

// Stacks all component sections on one canvas. The caller owns the returned widget, and every
// section is deleted with it.
QWidget* gallery() {
  auto* canvas = new Canvas;
  auto* layout = new QVBoxLayout(canvas);
  layout->setContentsMargins(28, 24, 28, 28);
  layout->setSpacing(26);
  layout->addWidget(section("Buttons", buttons()));
  layout->addWidget(section("Segments", segments()));
  layout->addWidget(section("Cards", cards()));
  layout->addWidget(section("Section groups", sectionGroups()));
  layout->addWidget(section("Notices", notices()));
  layout->addWidget(section("Status badges and tags", badgesAndTags()));
  layout->addWidget(section("Fields", fields()));
  layout->addWidget(section("Progress, empty states and the error screen", blocks()));
  layout->addWidget(section("Type scale and brand mark", typeScale()));
  // Only the width is fixed. The height follows from the content and is settled by the adjustSize
  // calls in save().
  canvas->setFixedWidth(1120);
  return canvas;
}

QWidget* pageBody(const QString& text) {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(new QdCard(new QdText(text, QdScale::body(), &QdColors::textSecondary)));
  return body;
}

// Shows the desktop page frame in four settings, one below the other: with actions, under a scope
// with a title and view switch, under a scope with neither, and too narrow for its actions.
QWidget* pages() {
  auto* canvas = new Canvas;
  auto* layout = new QVBoxLayout(canvas);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Puts a caption above the page and adds both to the canvas. The height is a minimum, so a page
  // that needs more can still grow.
  auto framed = [&](const QString& what, QWidget* page, int height = 150) {
    auto* box = new Canvas;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(24, 16, 24, 16);
    l->setSpacing(6);
    l->addWidget(caption(what));
    page->setMinimumHeight(height);
    l->addWidget(page);
    layout->addWidget(box);
  };
  framed("Page with actions",
         new QdDesktopPage("Overview",
                           {new QdButton("Import", noop, QdButtonKind::secondary),
                            new QdButton("New recording", noop, QdButtonKind::primary)},
                           pageBody("The page body sits at the top-left of the remaining area.")));

  // The scope supplies a title and a segment with "meetings" selected; the empty braces leave its
  // handler unset, as nobody switches views in a still picture.
  auto* scope = new QdDesktopPageScope(
      QString("Library"),
      QdSegmentSpec{{{"meetings", "Meetings"}, {"notes", "Notes"}}, "meetings", {}});
  scope->setChild(new QdDesktopPage("Meetings", {new QdButton("Import", noop, QdButtonKind::quiet)},
                                    pageBody("A pane's scope puts its title and view switch "
                                             "into the header.")));
  framed("Page under a scope with a segment", scope);

  auto* bare = new QdDesktopPageScope(std::nullopt, std::nullopt);
  bare->setChild(new QdDesktopPage("Words", {},
                                   pageBody("No actions: the flexible gap runs "
                                            "to the end of the header.")));
  framed("Page under a scope without title or segment", bare);

  std::vector<QWidget*> many;
  for (const char* label : {"Import", "Export", "Select", "Sort by date", "Filter", "Share"}) {
    many.push_back(new QdButton(label, noop, QdButtonKind::secondary));
  }
  auto* narrow = new QdDesktopPage("History of dictations", many,
                                   pageBody("Actions wrap onto a second row when narrow."));
  // The holder fills the frame while the page inside keeps its own width. Of the 960 pixel canvas,
  // the frame's side margins of 24 leave 912, so about 352 pixels stay empty to the right of the
  // 560 pixel page.
  auto* narrowHolder = new Canvas;
  auto* nl = new QHBoxLayout(narrowHolder);
  nl->setContentsMargins(0, 0, 0, 0);
  narrow->setFixedWidth(560);
  nl->addWidget(narrow);
  nl->addStretch(1);
  // The larger minimum height, 210 instead of the default 150, leaves room for the second row of
  // actions above the body.
  framed("Narrow page whose actions wrap", narrowHolder, 210);
  canvas->setFixedWidth(960);
  return canvas;
}

// Shows the widget, lets its layout settle and writes it to the path. The result is that of the
// grab, so false means that the picture was not saved.
bool save(QWidget* widget, const QString& path) {
  // The canvas holds the window's focus so that only the states set up above show a ring.
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->adjustSize();
  widget->show();
  widget->setFocus();
  // Text that wraps settles its height over a few layout passes.
  for (int pass = 0; pass < 4; ++pass) {
    QApplication::processEvents();
    widget->adjustSize();
  }
  // The last adjustSize in the loop can itself cause resize and layout events; these are handled
  // before the grab.
  QApplication::processEvents();
  return qdSaveGrab(*widget, path);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before QApplication is constructed, so that whatever it prepares is in place when Qt
  // starts up. Keep this order.
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("design-gallery"));
  QApplication app(argc, argv);
  // Qt's font database needs the application object, so the faces are registered after it and
  // before any text is measured.
  QdFontFaces::registerAll();

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString suffix = brightness == QdBrightness::light ? "light" : "dark";
    // The theme is applied before the widgets are made, because building them already reads theme
    // colours and takes the snapshots of focused fields. Each round builds fresh widgets, and the
    // pointers delete them before the next theme is applied.
    applyQdTheme(app, buildQdTheme(brightness));
    std::unique_ptr<QWidget> kit(gallery());
    // save() stands on the left of && so that it runs even after an earlier failure. If the light
    // gallery cannot be written, ok stays false, but the other three pictures are still attempted
    // and the program then exits with 1.
    ok = save(kit.get(), QDir(folder).filePath("gallery-" + suffix + ".png")) && ok;
    std::unique_ptr<QWidget> frame(pages());
    ok = save(frame.get(), QDir(folder).filePath("page-" + suffix + ".png")) && ok;
  }
  return ok ? 0 : 1;
}
