// Moving the program text between region 1 and DOS text files: load,
// read into the text, save (with the question whether to save first),
// new name and print, and the name of the file being edited.
//
// Operations return 1 when done and -1 when refused; a refusal has already
// put its message on the message line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/text_buffer.h"
#include "shell/block_marks.h"
#include "shell/keys.h"
#include "shell/line_editor.h"
#include "shell/message_line.h"
#include "shell/options.h"
#include "shell/platform.h"
#include "shell/prompts.h"
#include "shell/screen.h"

namespace kvn {

class FileCommands {
 public:
  FileCommands(Platform& pc, TextBuffer& text, LineEditor& editor, BlockMarks& marks, Screen& screen,
               Keyboard& keys, Prompts& prompts, MessageLine& messages, const Options& options)
      : pc_(pc), text_(text), editor_(editor), marks_(marks), screen_(screen), keys_(keys),
        prompts_(prompts), messages_(messages), options_(options) {}

  int file_load(const std::string& name);  // "" asks for the name
  int file_read();
  int file_save();
  int file_new_name();
  int file_print();
  int file_new();
  // 1 when the text may go (saved, unchanged, or the answer was N); -1
  // when the save failed, its message shown: the caller must keep the text.
  int ask_save();
  static std::string default_extension(std::string name, const std::string& ext, bool replace);

  std::string file_name = "UNNAMED.BAS";
  // The text holds only the start of its file (it did not fit the text
  // area): the next save keeps the file it replaces as its backup,
  // whatever the Backup option says, and does not save without it.
  bool partial_text = false;

 private:
  int read_file_lines(uint16_t handle, const std::function<int(const char*, int)>& take);
  bool name_usable(const std::string& name);  // else says why
  void report_leftover(const std::string& name);
  int create_scratch(const std::string& dir, std::string& name, uint16_t& handle);
  int write_scratch(const std::string& name, std::string& scratch);
  bool backup_copy(const std::string& name);
  int next_command() { return keys_.translate_key(keys_.getkey()); }

  Platform& pc_;
  TextBuffer& text_;
  LineEditor& editor_;
  BlockMarks& marks_;
  Screen& screen_;
  Keyboard& keys_;
  Prompts& prompts_;
  MessageLine& messages_;
  const Options& options_;
};

}  // namespace kvn
