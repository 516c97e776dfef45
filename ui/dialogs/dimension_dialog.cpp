// The Dimension dialog: its sizes and their one stop in the tab chain.
#include "ui/dialogs/dimension_dialog.h"

#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "ui/dialogs/dialog_layout.h"

namespace ombrisk {

namespace {

// One size's radio-button id, label, and box in dialog units, which du.rect turns into pixels.
struct SizeButton {
  int id;
  const char* text;
  int x, y, width, height;
};

// Listed top to bottom; this order fills size_buttons_ and so sets the sizes' place in the tab
// chain.
constexpr SizeButton kSizeButtons[] = {
    {kDimension50, "  50 x 50", 51, 18, 43, 10},   {kDimension100, "100 x 100", 51, 34, 47, 10},
    {kDimension200, "200 x 200", 51, 50, 47, 10},  {kDimension400, "400 x 400", 51, 66, 47, 10},
    {kDimension800, "800 x 800", 51, 82, 47, 10},
};

}  // namespace

// pending_choice_ starts as the given id and then follows the ticked button; an id outside the
// five leaves every size unticked.
DimensionDialog::DimensionDialog(int dimension_choice, QWidget* parent)
    : QDialog(parent), pending_choice_(dimension_choice) {
  const DialogUnits du(font());
  frame_dialog(this, QStringLiteral("Dimension"), du, 150, 134);

  QPushButton* ok = add_ok_button(this, du.rect(17, 103, 50, 14));
  QPushButton* cancel = add_cancel_button(this, du.rect(80, 103, 50, 14));

  // Siblings with one parent: Qt keeps exactly one of them ticked.
  static_assert(std::size(kSizeButtons) == std::tuple_size_v<decltype(size_buttons_)>);
  for (std::size_t i = 0; i < std::size(kSizeButtons); ++i) {
    const SizeButton& b = kSizeButtons[i];
    auto* radio = new QRadioButton(QString::fromLatin1(b.text), this);
    QRect place = du.rect(b.x, b.y, b.width, b.height);
    // Widened, never narrowed, when the label needs more room than its box.
    if (radio->sizeHint().width() > place.width()) place.setWidth(radio->sizeHint().width());
    radio->setGeometry(place);
    radio->setChecked(b.id == pending_choice_);
    name_control(radio, b.id);
    const int id = b.id;
    // Only the button turning on records its id; the one turning off reports false and is ignored.
    connect(radio, &QRadioButton::toggled, this, [this, id](bool on) {
      if (on) pending_choice_ = id;
    });
    size_buttons_[i] = radio;
  }
  add_group_box(this, QString(), du.rect(40, 7, 68, 90));

  chain_tab_order({ok, cancel, size_buttons_[0], size_buttons_[1], size_buttons_[2],
                   size_buttons_[3], size_buttons_[4]});
  ok->setFocus();
}

// A null widget counts as no size.
bool DimensionDialog::is_size_button(const QWidget* widget) const {
  return widget && std::find(size_buttons_.begin(), size_buttons_.end(), widget) !=
                       size_buttons_.end();
}

// Tab and Backtab treat the five sizes as one stop, as a radio group does: leaving a size skips
// the others, and arriving lands on the ticked one.
bool DimensionDialog::focusNextPrevChild(bool next) {
  const bool from_sizes = is_size_button(focusWidget());
  if (!QDialog::focusNextPrevChild(next)) return false;
  if (from_sizes) {
    // On past the other sizes; at most once per size, as the chain is a loop.
    for (std::size_t i = 0; i < size_buttons_.size() && is_size_button(focusWidget()); ++i) {
      if (!QDialog::focusNextPrevChild(next)) return false;
    }
    return true;
  }
  // Arriving on a size from OK or Cancel: focus moves to the ticked button, and stays where it
  // landed if none is ticked.
  if (is_size_button(focusWidget())) {
    for (QRadioButton* button : size_buttons_) {
      if (button->isChecked()) button->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
  }
  return true;
}

}  // namespace ombrisk
