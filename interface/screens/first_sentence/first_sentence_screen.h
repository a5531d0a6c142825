// The last stage of first-run setup: the user dictates one sentence into a field of the app's
// own window; the screen confirms once a fresh dictation has landed there, or lets them skip.
#pragma once

#include <QString>
#include <QWidget>

#include "interface/screens/first_sentence/first_sentence_trial.h"
#include "interface/state/listening.h"

class QPlainTextEdit;

namespace quendrile::ui::state {
class LiveDictationState;
class ReadinessState;
class SettingsState;
}  // namespace quendrile::ui::state

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::first_sentence {

class InstructionLine;

class FirstSentenceScreen : public QWidget {
 public:
  // The screen watches the live dictation, reads the plan's texts and the shortcut from the
  // readiness and settings parts; the parts must outlive it. The screen never leaves by
  // itself: both buttons end the trial on the readiness part, and whoever hosts the screen
  // follows the state.
  FirstSentenceScreen(const ui::state::LiveDictationState& dictation,
                      ui::state::ReadinessState& readiness,
                      const ui::state::SettingsState& settings, QWidget* parent = nullptr);
  ~FirstSentenceScreen() override;

  // A fresh finished dictation with text has been seen since the screen opened.
  bool heard() const { return trial_.heard(); }
  // Heard, and the field holds more than white space.
  bool succeeded() const;

  // For the host's tests and pictures.
  QPlainTextEdit* field() const { return field_; }
  design::QdButton* button() const { return button_; }
  InstructionParts instruction() const { return parts_; }

 private:
  void onStateChanged();
  void refresh();
  void finish();

  const ui::state::LiveDictationState& dictation_;
  ui::state::ReadinessState& readiness_;
  const ui::state::SettingsState& settings_;
  ui::state::Listening listening_;
  FirstSentenceTrial trial_;
  InstructionParts parts_;
  design::QdText* title_ = nullptr;
  InstructionLine* line_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  design::QdButton* button_ = nullptr;
};

}  // namespace quendrile::screens::first_sentence
