// Edit > Help (Editor): the page of editing keys, which the help viewer
// also shows when it has no page of its own yet.
#include <string>

#include "shell/menus.h"

namespace kvn {

// Draws the page in a box over rows 3 to 23 and columns 5 to 75. With framed set, the caller has
// already opened a window there and waits for a key afterwards; otherwise the page prepares the
// area itself and shows no prompt.
void MenuBar::editor_keys_page(bool framed) {
  // Character 196 is the horizontal line of code page 437. Each rule is as long as the heading it
  // underlines, and the spaces after it bring the right-hand column to offset 37: 1 + 15 + 21 or 1
  // + 22 + 14.
  const std::string h15(15, char(196)), h13(13, char(196)), h22(22, char(196));
  const std::string lines[18] = {
      " Cursor Movement                     File Commands",
      " " + h15 + std::string(21, ' ') + h13,
      " Beginning of File [Home]            Load           [Alt-L]",
      " End of File       [End]             Save           [Alt-W]",
      " Beginning of Line [F5]              Read           [Alt-A]",
      " End of Line       [F6]",
      " Up one page       [PgUp]            Miscellaneous Commands",
      " Down one page     [PgDn]" + std::string(12, ' ') + h22,
      "                                     Exit Korvane       [Alt-X]",
      " Insert/Delete Commands              Find next error    [F8]",
      " " + h22 + std::string(14, ' ') + "Search             [F10]",
      " Insert line at cursor    [Alt-I]    Search again       [Alt-F10]",
      " Insert line below cursor [Alt-K]    Search and Replace [Alt-T]",
      " Delete line at cursor    [Alt-D]    Compile            [F7]",
      " Delete char at cursor    [Del]      Compile and Run    [F9]",
      " Undelete line            [Alt-U]    Mark Block         [Alt-M]",
      "                                     Copy Block         [Alt-C]",
      "                                     Move Block         [Alt-V]",
  };
  screen_.set_colour(screen_.mono ? 7 : 4, screen_.mono ? 0 : 7);
  if (!framed) screen_.scroll_rect(3, 5, 23, 75, 0);
  screen_.draw_box(2, 3, 5, 23, 75);
  screen_.set_colour(screen_.mono ? 7 : 1, screen_.mono ? 0 : 7);
  // The 18 lines fill rows 4 to 21, inside the box.
  for (int i = 0; i < 18; ++i) {
    screen_.set_cursor(4 + i, 7);
    screen_.put_string(lines[i]);
  }
  if (framed) {
    screen_.set_colour(screen_.mono ? 7 : 4, screen_.mono ? 0 : 7);
    // The prompt sits in the bottom border. Its 25 characters cover columns 28 to 52, centred on
    // column 40 like the box.
    screen_.set_cursor(23, 28);
    screen_.put_string(std::string(1, char(181)) + "Press any key to return" + char(198));
  }
  screen_.set_colour(7, 0);
  screen_.hide_cursor();
}

void MenuBar::editor_help() {
  int row = screen_.row(), col = screen_.col();
  screen_.set_colour(screen_.mono ? 7 : 1, screen_.mono ? 0 : 7);
  // If the window cannot be opened, nothing is drawn and closewin is not called.
  if (!screen_.openwin(3, 5, 23, 75)) {
    screen_.set_cursor(row, col);
    return;
  }
  editor_keys_page(true);
  keys_.getkey();
  screen_.closewin(true);
  screen_.set_cursor(row, col);
}

}  // namespace kvn
