#include <algorithm>
#include <cstring>

#include "pc/dos/dos_names.h"
#include "shell/file_commands.h"

namespace kvn {

namespace {
constexpr int kMaxName = 65;
// Scratch files of a save: KVNSAVE.$$$, else KVNSAVE1.$$$ ... KVNSAVE9.$$$.
const char* const kScratchBase = "KVNSAVE";
const char* const kScratchExt = ".$$$";
constexpr int kScratchNames = 10;
// What a save that never finished may have left: this build's scratch
// files, and the old file an earlier build stepped aside to.
const char* const kLeftovers = "KVN*.$$$";

// Buffered writes through DOS; any short write is a failure (disk full).
class DosWriter {
 public:
  DosWriter(Platform& pc, uint16_t h) : pc_(pc), h_(h) {}
  bool put(const char* s, size_t n) {
    for (size_t i = 0; i < n && ok_; ++i) {
      buf_[len_++] = s[i];
      if (len_ == sizeof buf_) flush();
    }
    return ok_;
  }
  bool flush() {
    if (ok_ && len_) {
      uint16_t w = 0;
      if (pc_.dos_write(h_, buf_, uint16_t(len_), w) != 0 || w != len_) ok_ = false;
    }
    len_ = 0;
    return ok_;
  }

 private:
  Platform& pc_;
  uint16_t h_;
  char buf_[512];
  size_t len_ = 0;
  bool ok_ = true;
};

// Why DOS cannot take `name` as the name of a file, or "" when it can:
// every part of the path an 8.3 name, the whole within the name field.
std::string name_problem(const std::string& name) {
  if (name.size() > size_t(kMaxName)) return "File name too long";
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
  for (;;) {
    size_t sep = rest.find_first_of("\\/");
    std::string_view part = rest.substr(0, sep);
    FcbName fcb;
    bool last = sep == std::string_view::npos;
    bool ok = (!last && (part == "." || part == "..")) ||
              (std::all_of(part.begin(), part.end(), [](char c) { return (unsigned char)(c) < 0x80; }) &&
               to_fcb_name(part, false, fcb));
    if (!ok) return "Not a DOS file name (8.3)";
    if (last) return "";
    rest.remove_prefix(sep + 1);
  }
}

std::string directory_of(const std::string& name) {
  size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) return name.substr(0, sep + 1);
  if (name.size() >= 2 && name[1] == ':') return name.substr(0, 2);
  return "";
}
}  // namespace

std::string FileCommands::default_extension(std::string name, const std::string& ext, bool replace) {
  if (!name.empty() && name.back() == '.') {
    name.pop_back();
    if (!replace) return name;
  } else {
    for (size_t i = name.size(); i-- > 1;) {
      char ch = name[i];
      if (ch == '\\' || ch == '/') break;
      if (ch == '.') {
        if (!replace) return name;
        name.resize(i);
        break;
      }
    }
  }
  return name + "." + ext;
}

// Feeds each line of an open text file to `take` (which returns -1 to stop).
// CR LF, a bare LF or a bare CR end a line; Ctrl-Z ends the file. A 0 byte
// cannot live in the text buffer and is read as a blank.
int FileCommands::read_file_lines(uint16_t handle, const std::function<int(const char*, int)>& take) {
  char buf[512];
  char ln[TextBuffer::kMaxLine + 1];
  int len = 0, full = 0;
  bool any = false, last_cr = false;
  auto finish = [&]() {
    if (full > TextBuffer::kMaxLine) messages_.show_message("line truncated");
    int r = take(ln, len);
    len = full = 0;
    any = false;
    return r;
  };
  for (;;) {
    uint16_t got = 0;
    if (pc_.dos_read(handle, buf, sizeof buf, got) != 0 || got == 0) break;
    for (uint16_t i = 0; i < got; ++i) {
      char ch = buf[i];
      if (ch == 26) {
        if (any && finish() < 0) return -1;
        return 1;
      }
      if (ch == 10 && last_cr) {
        last_cr = false;
        continue;
      }
      last_cr = ch == 13;
      if (ch == 13 || ch == 10) {
        any = true;
        if (finish() < 0) return -1;
        continue;
      }
      if (ch == 0) ch = ' ';
      any = true;
      if (len < TextBuffer::kMaxLine) ln[len++] = ch;
      ++full;
    }
  }
  // A last line without a line end is a line like any other.
  if (any && finish() < 0) return -1;
  return 1;
}

bool FileCommands::name_usable(const std::string& name) {
  std::string why = name_problem(name);
  if (why.empty()) return true;
  messages_.show_message((why + ": " + name).substr(0, 79));
  return false;
}

// Returns 1, or -1 (text and name untouched, the reason on the message
// line) when the file is there but cannot be read or the name is no name.
int FileCommands::file_load(const std::string& given) {
  editor_.line_commit();
  if (text_.modified(1) && ask_save() < 0) return -1;
  std::string name = given;
  if (name.empty()) {
    std::string ans;
    if (!prompts_.ask_filename(ans, "File : ", "*.bas")) return -1;
    name = ans;
  }
  name = default_extension(name, "bas", false);
  if (!name_usable(name)) return -1;
  uint16_t h = 0;
  int err = pc_.dos_open(name, 0, h);
  if (err != 0 && err != 2) {
    const char* why = err == 3 ? "Path not found" : err == 5 ? "Access denied" : "Error opening file";
    messages_.show_message((why + (": " + name)).substr(0, 79));
    return -1;
  }
  file_name = name;
  partial_text = false;
  if (err == 0) {
    messages_.message_inverse(" Reading file ");
    text_.text_clear();
    read_file_lines(h, [&](const char* s, int n) {
      if (!text_.text_room(n + 1)) {
        messages_.report_error("Edit error: ", "Text capacity exceeded");
        partial_text = true;
        return -1;
      }
      text_.text_insert_line(s, n);
      text_.text_next_line();
      return 1;
    });
    pc_.dos_close(h);
    messages_.message_inverse(" Read ok ");
    text_.text_clear_modified();
  } else {
    text_.text_clear();
  }
  marks_.drop_past_end(text_.region(1).count);
  editor_.hoffset = 0;
  text_.text_goto_line(1);
  editor_.cur_row = 1;
  editor_.window_from(1);
  editor_.line_load();
  editor_.wanted_index = 0;
  screen_.set_cursor(1, 0);
  editor_.status_full(file_name);
  if (err == 2) report_leftover(name);
  return 1;
}

// A file that is not there may be the victim of a save that was cut short
// by an earlier build, which stepped the old file aside: say where it is.
void FileCommands::report_leftover(const std::string& name) {
  std::string found;
  if (pc_.dos_find_first(directory_of(name) + kLeftovers, 0, found) == 0)
    messages_.show_message("Not found; " + found + " is left from an unfinished save");
}

int FileCommands::file_read() {
  if (editor_.line_commit() < 0) return -1;
  int row = screen_.row(), col = screen_.col(), keep = editor_.index;
  std::string name;
  if (!prompts_.ask_filename(name, "File to read : ", "*.bas")) return -1;
  name = default_extension(name, "bas", false);
  uint16_t h = 0;
  if (pc_.dos_open(name, 0, h) != 0) {
    messages_.show_message("File not found");
    return -1;
  }
  messages_.message_inverse(" Reading file ");
  int here = text_.text_line_number();
  text_.text_next_line();
  read_file_lines(h, [&](const char* s, int n) {
    if (text_.text_insert_line(s, n) < 0) return -1;
    text_.text_next_line();
    return 1;
  });
  pc_.dos_close(h);
  messages_.message_inverse(" Read ok ");
  // The lines went in below line `here`: the marks follow the lines they
  // pushed down, and a block read into grows.
  int added = text_.text_line_number() - here - 1;
  if (added > 0) {
    if (marks_.first > here) {
      marks_.first += added;
      if (marks_.last) marks_.last += added;
    } else if (marks_.last > here) {
      marks_.last += added;
    }
  }
  text_.text_goto_line(here);
  editor_.window_from(editor_.top_line());
  editor_.line_load();
  editor_.index = std::min(keep, editor_.line_len);
  screen_.set_cursor(row, col);
  editor_.status_position();
  return 1;
}

// A scratch file of its own in `dir`: one left by a save that never
// finished may hold the only copy of some text, so it is never reused.
int FileCommands::create_scratch(const std::string& dir, std::string& name, uint16_t& h) {
  for (int i = 0; i < kScratchNames; ++i) {
    name = dir + kScratchBase + (i ? std::to_string(i) : "") + kScratchExt;
    int e = pc_.dos_create_new(name, h);
    if (e != 80) return e;
  }
  return 5;
}

// Writes the whole text to a new scratch file beside `name`.
int FileCommands::write_scratch(const std::string& name, std::string& scratch) {
  uint16_t h = 0;
  if (create_scratch(directory_of(name), scratch, h) != 0) return -1;
  messages_.message_inverse("Writing file " + name);
  int here = text_.text_line_number();
  text_.text_goto_line(1);
  DosWriter out(pc_, h);
  bool ok = true;
  char buf[TextBuffer::kMaxLine + 1];
  for (int n = 1; n <= text_.text_line_count() && ok; ++n) {
    int len = editor_.read_text_line(buf);
    ok = out.put(buf, size_t(len)) && out.put("\r\n", 2);
    text_.text_next_line();
  }
  ok = out.flush() && ok;
  text_.text_goto_line(here);
  ok = pc_.dos_close(h) == 0 && ok;
  if (!ok) pc_.dos_delete(scratch);
  return ok ? 1 : 0;
}

// Makes NAME.BAK a copy of `name` (nothing to do when there is no such
// file). The copy is complete before it replaces the old backup, and `name`
// itself is never touched, so a failure here costs nothing.
bool FileCommands::backup_copy(const std::string& name) {
  // A file called NAME.BAK is its own backup: the save would overwrite the
  // copy at once. The Backup option goes without one; a text that holds
  // only the start of such a file cannot be saved over it.
  const std::string bak = default_extension(name, "BAK", true);
  if (dos_upper(bak) == dos_upper(name)) return !partial_text;
  uint16_t in = 0;
  int e = pc_.dos_open(name, 0, in);
  if (e == 2) return true;
  if (e != 0) return false;
  std::string scratch;
  uint16_t out = 0;
  bool ok = create_scratch(directory_of(name), scratch, out) == 0;
  if (ok) {
    DosWriter w(pc_, out);
    char buf[512];
    for (;;) {
      uint16_t got = 0;
      if (pc_.dos_read(in, buf, sizeof buf, got) != 0) ok = false;
      if (!ok || got == 0) break;
      if (!w.put(buf, got)) ok = false;
    }
    ok = w.flush() && ok;
    ok = pc_.dos_close(out) == 0 && ok;
    ok = ok && pc_.dos_replace(scratch, bak) == 0;
    if (!ok) pc_.dos_delete(scratch);
  }
  pc_.dos_close(in);
  return ok;
}

int FileCommands::file_save() {
  if (editor_.line_commit() < 0) return -1;
  int row = screen_.row(), col = screen_.col();
  if (file_name.empty()) {
    std::string ans;
    if (!prompts_.ask_filename(ans, "Name of file : ", nullptr)) return -1;
    std::string named = default_extension(ans, "bas", false);
    if (!name_usable(named)) return -1;
    file_name = named;
    editor_.status_full(file_name);
  }
  const std::string name = file_name;
  screen_.clear_message_line();
  messages_.message_inverse("Opening file " + name);

  // The text goes to a scratch file next to the target first; only once
  // every byte is on disk does it take the file's place, in one rename, so
  // that at every moment the file holds either the old or the new text.
  std::string msg = "Written ok";
  std::string scratch;
  uint16_t h = 0;
  // Replacing the file by a rename must not get round its read-only mark:
  // a file that could not be opened for writing is not saved over.
  int probe = pc_.dos_open(name, 1, h);
  if (probe == 0) pc_.dos_close(h);
  int written = probe == 0 || probe == 2 ? write_scratch(name, scratch) : -1;
  if (written < 0) {
    msg = "Error opening file.";
  } else if (written == 0) {
    msg = "Error writing file. The old file is unchanged.";
  } else if ((options_.opt_backup || partial_text) && !backup_copy(name)) {
    // Saving a text that holds only the start of its file would lose the
    // rest, so that file is kept as the backup first; no backup, no save.
    pc_.dos_delete(scratch);
    msg = "Error writing backup. The old file is unchanged.";
  } else if (pc_.dos_replace(scratch, name) != 0) {
    pc_.dos_delete(scratch);
    msg = "Error opening file.";
  } else {
    text_.text_clear_modified();
    partial_text = false;
  }
  screen_.set_colour(7, 0);
  messages_.message_inverse(msg);
  screen_.set_cursor(row, col);
  return msg == "Written ok" ? 1 : -1;
}

int FileCommands::file_new_name() {
  std::string ans;
  if (!prompts_.ask_filename(ans, "New name : ", nullptr)) return -1;
  std::string name = default_extension(ans, "bas", false);
  if (!name_usable(name)) return -1;
  file_name = name;
  editor_.status_full(file_name);
  return 1;
}

int FileCommands::file_print() {
  int row = screen_.row(), col = screen_.col();
  int here = text_.text_line_number();
  editor_.line_commit();
  screen_.clear_message_line();
  screen_.set_colour(15, 0);
  screen_.put_string("Printing line ");
  int at = screen_.col();
  char buf[TextBuffer::kMaxLine + 1];
  int count = text_.text_line_count();
  text_.text_goto_line(1);
  for (int n = 1; n <= count; ++n) {
    int len = editor_.read_text_line(buf);
    for (int i = 0; i < len; ++i) pc_.dos_printer_out(uint8_t(buf[i]));
    pc_.dos_printer_out(13);
    pc_.dos_printer_out(10);
    screen_.set_cursor(24, at);
    screen_.put_number(n, 0);
    text_.text_next_line();
  }
  if (count > 0) pc_.dos_printer_out(12);
  screen_.set_colour(7, 0);
  messages_.message_inverse("Printing Done");
  text_.text_goto_line(here);
  screen_.set_cursor(row, col);
  return 1;
}

int FileCommands::ask_save() {
  editor_.line_commit();
  if (!text_.modified(1) && !text_.modified(2)) return 1;
  int row = screen_.row(), col = screen_.col();
  screen_.set_colour(15, 0);
  screen_.clear_message_line();
  screen_.put_string("File not saved. Save (Y/N)? ");
  int answer = 0;
  for (;;) {
    int k = next_command();
    if (!answer) {
      if (k == 'Y' || k == 'N' || k == 'y' || k == 'n') {
        answer = k;
        screen_.put_char(uint8_t(k));
      }
    } else if (k == CMD_BACKSPACE) {
      screen_.put_char(8);
      screen_.put_char(' ');
      screen_.put_char(8);
      answer = 0;
    } else if (k == CMD_ENTER) {
      break;
    }
  }
  screen_.set_colour(7, 0);
  screen_.clear_message_line();
  screen_.set_cursor(row, col);
  // A save that failed has said why; whoever asked must not go on to drop
  // the text.
  if (std::toupper(answer) == 'Y') return file_save();
  return 1;
}


// File > New: an empty text called UNNAMED.BAS, after the save question.
int FileCommands::file_new() {
  if (ask_save() < 0) return -1;
  partial_text = false;
  text_.text_clear();
  file_name = "UNNAMED.BAS";
  marks_.drop_past_end(text_.region(1).count);
  editor_.hoffset = 0;
  editor_.draw_rows(1, 1, LineEditor::kTextRows);
  text_.text_goto_line(1);
  editor_.line_load();
  editor_.cur_row = 1;
  editor_.wanted_index = 0;
  screen_.set_cursor(1, 0);
  editor_.status_full(file_name);
  return 1;
}

}  // namespace kvn
