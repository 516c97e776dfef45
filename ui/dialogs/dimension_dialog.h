// The "Dimension" dialog: five square lattice sizes as radio buttons, the
// given choice ticked. It changes nothing itself: after OK the command that
// opens it takes pending_choice() and rebuilds the lattice.
#pragma once

#include <QDialog>
#include <array>

#include "ui/dialogs/dimension_choice.h"

class QRadioButton;

namespace ombrisk {

class DimensionDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DimensionDialog(int dimension_choice, QWidget* parent = nullptr);

  // Control ids; the radio buttons' ids are the dimension choices
  // (kDimension50 ... kDimension800).
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  // The choice the dialog would report on OK.
  int pending_choice() const { return pending_choice_; }


 protected:
  // The sizes are one stop of the tab chain: Tab or Shift+Tab into them
  // lands on the ticked size, and from it leaves them (the arrow keys move
  // between the sizes).
  bool focusNextPrevChild(bool next) override;

 private:
  bool is_size_button(const QWidget* widget) const;

  int pending_choice_;
  std::array<QRadioButton*, 5> size_buttons_{};
};

}  // namespace ombrisk
