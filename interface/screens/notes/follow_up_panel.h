// The follow-up mail draft of a recording note: who it goes to, its subject, the body made
// from the decisions and to-dos, a copy button and a button that opens the mail application.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace quendrile::screens::notes {

class FollowUpPanel : public QWidget {
 public:
  struct Inputs {
    // The shell text of a key (empty when missing).
    std::function<std::string(const std::string& key)> shell;
    std::string copyLabel;
    std::string title;  // the note's title, trimmed; the summary label when empty
    std::vector<std::string> attendees;
    std::vector<std::string> decisions;
    std::vector<std::string> todos;
    std::function<void(const std::string& text)> onCopy;
    std::function<void(const std::string& uri)> onOpenMail;
  };

  explicit FollowUpPanel(Inputs inputs, QWidget* parent = nullptr);

  std::string subject() const;
  std::string body() const;
  std::string mailto() const;

 private:
  Inputs inputs_;
};

}  // namespace quendrile::screens::notes
