// The centred, wrapping instruction line of the first-sentence screen: words, then the
// shortcut as a key chip, then words.
#pragma once

#include <QWidget>

#include "interface/screens/first_sentence/first_sentence_trial.h"

namespace quendrile::screens::first_sentence {

class InstructionLine : public QWidget {
 public:
  explicit InstructionLine(QWidget* parent = nullptr);
  void setParts(const InstructionParts& parts);

 private:
  InstructionParts parts_;
};

}  // namespace quendrile::screens::first_sentence
