// Renders the bar in each feedback state to PNG files under the build tree's renders/voicebar
// folder, for people to look at, and checks that the capsule is drawn where it belongs.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Quendrile/desktop/hud/hud_geometry.h"
#include "Quendrile/desktop/hud/hud_symbols.h"
#include "Quendrile/desktop/voicebar/tests/qt_fixture.h"
#include "Quendrile/desktop/voicebar/voice_bar.h"
#include "core/copy/locale.h"
#include "core/copy/status.h"

namespace quendrile::desktop {
namespace {

using Kind = NativeFeedback::Kind;

std::filesystem::path renderFolder() {
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  auto folder = std::filesystem::path(binary ? binary : "/tmp") / "renders" / "voicebar";
  std::filesystem::create_directories(folder);
  return folder;
}

const QColor kBackdrop(226, 229, 235);
const QColor kDarkBackdrop(32, 34, 40);

// The panel as it shows on the desktop: over a light backdrop (or `backdrop`), cut to its mask
// if it has one. (QWidget::render draws nothing of a masked window, so the mask is applied here
// instead.)
QImage render(const VoiceBar& bar, const QColor& backdrop = kBackdrop) {
  QWidget* panel = bar.panel();
  QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(backdrop);
  QPainter painter(&image);
  const QRegion mask = panel->mask();
  panel->clearMask();
  if (!mask.isEmpty()) painter.setClipRegion(mask);
  panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  if (!mask.isEmpty()) panel->setMask(mask);
  return image;
}

int luminance(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

struct State {
  std::string name;
  NativeFeedback feedback;
};

class RenderTest : public testing::QtFixture,
                   public ::testing::WithParamInterface<bool> {};  // opaque or translucent

TEST_P(RenderTest, EveryStateDrawsItsCapsuleInPlace) {
  const bool opaque = GetParam();
  hud::ScopedDisplayOptions display({false, opaque, false});
  const auto of = NativeFeedback::of;
  const std::vector<State> states = {
      {"ready", of(Kind::ready)},
      {"listening", of(Kind::listening)},
      {"processing", of(Kind::processing)},
      {"success", of(Kind::success)},
      {"clipboard", of(Kind::clipboard)},
      {"app-changed", of(Kind::appChanged)},
      {"empty", of(Kind::empty)},
      {"failure", of(Kind::failure)},
      {"failure-unfinished", NativeFeedback::failure("unfinished")},
      {"uncertain", of(Kind::uncertain)},
      {"command", of(Kind::command)},
      {"command-refused", of(Kind::commandRefused)},
      {"confirm-cancel", of(Kind::confirmCancel)},
      {"busy", of(Kind::busy)},
      {"cancel-key-taken", NativeFeedback::cancelKeyTaken("Escape")},
      {"notice-word-added", NativeFeedback::notice("word_added")},
      {"refused-secure-field", NativeFeedback::refused("secure_field")},
      {"refused-microphone", NativeFeedback::refused("microphone_not_authorized")},
      {"refused-accessibility", NativeFeedback::refused("accessibility_not_working")},
      {"refused-unknown", NativeFeedback::refused(std::nullopt)},
  };
  const auto folder = renderFolder();
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    VoiceBar bar;
    float level = 0;
    bar.level = [&level] { return level; };
    if (state.feedback.is(Kind::confirmCancel)) {
      bar.present(of(Kind::listening));
      bar.showCancelConfirm(75);
      advance(0.6);  // the ring has drained a little
    } else {
      bar.present(state.feedback);
      // Enough for the enter, pop and fade animations; a rising voice for the wave.
      for (int i = 0; i < 5; ++i) {
        level = 0.02f + 0.2f * static_cast<float>(i);
        advance(0.1);
      }
      advance(0.05);
    }
    const QImage image = render(bar);
    const auto path = folder / ((opaque ? "opaque-" : "") + state.name + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));

    ASSERT_EQ(image.size(), QSize(520, 134));
    const int width = bar.content()->width();
    if (state.feedback.is(Kind::listening) || state.feedback.is(Kind::processing) ||
        state.feedback.is(Kind::success)) {
      EXPECT_EQ(width, 64);
    }
    const int left = (520 - width) / 2;
    const int right = left + width;
    // Inside the capsule, clear of its items: along the straight edges and in both round ends.
    for (int y : {42, 73}) EXPECT_LT(luminance(image, left + 18, y), 100) << y;
    EXPECT_LT(luminance(image, right - 19, 42), 100);
    EXPECT_LT(luminance(image, left + 5, 58), 100);
    EXPECT_LT(luminance(image, right - 6, 58), 100);
    // Just outside it: the backdrop, at most slightly shaded.
    EXPECT_GT(luminance(image, left + 18, 37), 150);
    EXPECT_GT(luminance(image, left - 3, 58), 150);
    EXPECT_GT(luminance(image, right + 2, 58), 150);
    EXPECT_GT(luminance(image, 260, 10), 200);
    EXPECT_GT(luminance(image, 4, 120), 200);
    // The capsule's bottom edge sits 58 points above the panel's bottom.
    EXPECT_LT(luminance(image, left + 18, 75), 100);
    EXPECT_GT(luminance(image, left + 18, 78), 120);
  }
}

// The warning that another application keeps the cancel key, over a light and a dark desktop,
// in every language and with the longest key name: the capsule stands out from both and shows
// the whole warning, what to do included, inside it.
class WarningRenderTest : public testing::QtFixture {};

TEST_F(WarningRenderTest, TheTakenCancelKeyOverLightAndDarkDesktops) {
  hud::ScopedDisplayOptions display({false, false, false});
  struct Look {
    const char* name;
    QColor backdrop;
    bool dark;
  };
  for (const copy::Locale locale : copy::kLocales) {
    MenuStrings::Map words;
    for (const auto& entry : copy::live_status_copy(locale, Platform::linux)) {
      words["live_" + std::string(entry.key)] = std::string(entry.text);
    }
    const MenuStrings strings(words);
    for (const Look& look : {Look{"light", kBackdrop, false}, Look{"dark", kDarkBackdrop, true}}) {
      for (const std::string key : {"Escape", "Right Alt"}) {
        SCOPED_TRACE(std::string(look.name) + " " + std::string(locale.code()) + " " + key);
        VoiceBar bar;
        bar.setCopy(strings);
        bar.present(NativeFeedback::of(Kind::listening));
        bar.showCancelKeyTaken(key);
        advance(0.6);
        const QImage image = render(bar, look.backdrop);
        std::string name = std::string("cancel-key-taken-") + look.name;
        if (locale != copy::Locale::en) name += "-" + std::string(locale.code());
        if (key != "Escape") name += "-right-alt";
        ASSERT_TRUE(
            image.save(QString::fromStdString((renderFolder() / (name + ".png")).string())));
        const int width = bar.content()->width();
        EXPECT_LE(width, hud::kMaxCapsuleWidth);
        auto* label = bar.content()->findChild<hud::HudLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->string().toStdString(), bar.content()->accessibleName().toStdString());
        EXPECT_NE(label->string().indexOf(QString::fromStdString(key)), -1);
        EXPECT_LE(label->geometry().right(), width);
        const int left = (520 - width) / 2;
        // The capsule is dark on either desktop, and its words are drawn light inside it.
        EXPECT_LT(luminance(image, left + 5, 58), 100);
        EXPECT_EQ(luminance(image, left - 12, 58) > 150, !look.dark);
        int brightest = 0;
        for (int x = left + 40; x < left + width - 10; ++x) {
          for (int y = 50; y < 66; ++y) brightest = std::max(brightest, luminance(image, x, y));
        }
        EXPECT_GT(brightest, 180);
      }
    }
  }
}

// Every icon at four times its size on the capsule's colour, for people to look at.
class IconSheetTest : public testing::QtFixture {};

TEST_F(IconSheetTest, DrawsEveryIcon) {
  const std::vector<std::string> names = {"waveform",
                                          "waveform.slash",
                                          "mic",
                                          "mic.slash",
                                          "ellipsis",
                                          "checkmark",
                                          "clipboard",
                                          "arrow.left.arrow.right",
                                          "exclamationmark.circle",
                                          "exclamationmark.triangle",
                                          "arrow.uturn.backward",
                                          "xmark",
                                          "lock",
                                          "keyboard"};
  QImage sheet(static_cast<int>(names.size()) * 80, 80, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(hud::plateColour());
  QPainter painter(&sheet);
  for (std::size_t i = 0; i < names.size(); ++i) {
    hud::drawSymbol(painter, names[i], QRectF(8 + 80.0 * i, 8, 64, 64), hud::contentColour());
  }
  painter.end();
  EXPECT_TRUE(sheet.save(QString::fromStdString((renderFolder() / "icons.png").string())));
}

INSTANTIATE_TEST_SUITE_P(Looks, RenderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "opaque" : "translucent"; });

}  // namespace
}  // namespace quendrile::desktop
