// Block commands: whole lines marked with two presses of Alt-M travel
// through region 4 (the block store) when copied or moved below the
// cursor line.
#pragma once

#include "editor/text_buffer.h"
#include "shell/block_marks.h"
#include "shell/line_editor.h"
#include "shell/message_line.h"
#include "shell/screen.h"

namespace kvn {

class BlockCommands {
 public:
  static constexpr int kTextRows = LineEditor::kTextRows;

  BlockCommands(TextBuffer& text, LineEditor& editor, Screen& screen, MessageLine& messages, BlockMarks& marks)
      : text_(text), editor_(editor), screen_(screen), messages_(messages), marks_(marks) {}

  void block_mark();
  void block_copy();
  void block_move();

 private:
  bool block_target_ok();
  int fill_block_store(bool move, int& target);
  void empty_block_store(int target, int n);

  TextBuffer& text_;
  LineEditor& editor_;
  Screen& screen_;
  MessageLine& messages_;
  BlockMarks& marks_;
};

}  // namespace kvn
