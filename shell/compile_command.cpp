/*
 * Joins the compiler to the editor: it compiles the text, writes an executable or chain file if
 * one is chosen, runs the program and steps through the errors. compile_command and run_command
 * both reach the compiler through run_compile, which stores the error count and resets the F8
 * position that find_next_error later uses. Include files and output go through the virtual PC's
 * DOS calls, while writer, runner and runtime_message are replaceable functions. The commands note
 * the user's place in the text beforehand, so that they can return to it after using the screen.
 */
#include "shell/compile_command.h"

#include <cstring>

#include "editor/text_buffer_source.h"
#include "pc/dos/dos_names.h"
#include "runtime/error_messages.h"
#include "compiler/write_output.h"
#include "shell/environment.h"

namespace kvn {

namespace {

// An include file read through DOS of the virtual PC, so that names are
// those of drive C: as programs see them.
class DosIncludeFile : public IncludeFile {
 public:
  // Takes over an open DOS handle; the destructor closes it.
  DosIncludeFile(Platform& pc, uint16_t h) : pc_(pc), h_(h) {}
  ~DosIncludeFile() override { pc_.dos_close(h_); }
  // Copies bytes up to and including the newline, adds no terminating zero and returns the count.
  // A line longer than max continues in the next call: with max 3, "AB\r\n" comes back as "AB\r"
  // and then "\n". A result of 0 means the end, and a failed read ends the file the same way.
  size_t read_line(char* buf, size_t max) override {
    size_t n = 0;
    while (n < max) {
      if (pos_ == len_) {
        uint16_t got = 0;
        if (pc_.dos_read(h_, data_, sizeof data_, got) != 0 || got == 0) break;
        pos_ = 0;
        len_ = got;
      }
      char c = char(data_[pos_++]);
      buf[n++] = c;
      if (c == '\n') break;
    }
    return n;
  }

 private:
  Platform& pc_;
  uint16_t h_;
  uint8_t data_[512] = {};
  uint16_t pos_ = 0, len_ = 0;
};

}  // namespace

class CompileDriver::Source : public TextBufferSource {
 public:
  Source(Environment& env) : TextBufferSource(env.text), env_(env) {}
  IncludeFile* open_include(const char* name) override {
    // A device (CON, AUX, NUL ...) is no file of lines: CON would wait for
    // the keyboard in the middle of a compile.
    std::string_view n(name);
    // Only the part after the last separator is tested, so C:\LIB\CON is refused just like CON.
    size_t at = n.find_last_of("\\/:");
    if (is_device_name(at == std::string_view::npos ? n : n.substr(at + 1))) return nullptr;
    uint16_t h = 0;
    if (env_.pc.dos_open(name, 0, h) != 0) return nullptr;
    // The handle stays open until this object is deleted, so whoever receives the pointer has to
    // delete it.
    return new DosIncludeFile(env_.pc, h);
  }

 private:
  Environment& env_;
};

// Prints the line number over the previous one at a fixed place. compile_command sets row and col
// just after its "Compiling line " text, before the compile starts.
class CompileDriver::Progress : public CompileProgress {
 public:
  explicit Progress(Environment& env) : env_(env) {}
  void show_line(int n) override {
    env_.screen.set_cursor(row, col);
    env_.screen.set_colour(15, 0);
    env_.screen.put_number_right(n, 5);
  }
  int row = 24, col = 0;

 private:
  Environment& env_;
};

// The compiler is given source_ and progress_, so both must exist before it and outlast it. The
// member order in the class ensures this, as members are destroyed in reverse.
CompileDriver::CompileDriver(Environment& env)
    : env_(env),
      source_(new Source(env)),
      progress_(new Progress(env)),
      compiler_(new Compiler(env.mem, *source_)) {
  compiler_->set_progress(progress_.get());
  writer = [this](Compiler& c, OutputTarget t, uint16_t handle) {
    return write_compiled_program(c, t, [this, handle](const uint8_t* data, uint16_t n) {
      uint16_t written = 0;
      // DOS reports success with a smaller count when the disk fills up, so the count has to be
      // compared as well.
      return env_.pc.dos_write(handle, data, n, written) == 0 && written == n;
    });
  };
  runtime_message = [](int n) { return std::string(runtime_error_message(n)); };
}

// Defined here because the unique_ptr members need the complete Source and Progress types to
// delete them.
CompileDriver::~CompileDriver() = default;

// The hooks capture this, so the driver must live as long as they can be called.
void CompileDriver::install() {
  env_.hooks.compile = [this](Environment&) { compile_command(); };
  env_.hooks.next_error = [this](Environment&) { find_next_error(); };
  env_.hooks.run = [this](Environment&) { run_command(); };
}

int CompileDriver::run_compile() {
  const Options& o = env_.options;
  CompileOptions menu;
  menu.debugger = o.opt_debugger ? 1 : 0;
  menu.range_check = o.opt_range_check ? 1 : 0;
  menu.line_numbers = o.opt_line_numbers ? 1 : 0;
  menu.on_error = o.opt_on_error ? 1 : 0;
  menu.resume_next = o.opt_resume_next ? 1 : 0;
  menu.events = o.opt_event_trapping ? 1 : 0;
  Compiler& c = *compiler_;
  c.set_menu_options(menu);
  // An option value above 2 falls back to target 0.
  c.set_target(OutputTarget(o.opt_output <= 2 ? o.opt_output : 0));
  c.set_screen_size(env_.screen.last_col() + 1, env_.screen.last_row() + 1);
  uint32_t start = env_.text.linear(env_.text.text_free_start());
  // A segment counts 16-byte paragraphs: segment 0x2000 with 0x1000 bytes ends at 0x21000.
  uint32_t end = (uint32_t(env_.block_segment) << 4) + env_.block_bytes;
  // The sizes are unsigned, so an end at or below the start is given as 0 instead of wrapping to a
  // huge area.
  c.set_work_area(start, end > start ? end - start : 0);
  env_.editor.line_commit();
  error_count_ = c.compile();
  compiled_once_ = true;
  f8_position_ = 0;
  return error_count_;
}

void CompileDriver::compile_command() {
  Screen& s = env_.screen;
  int user_line = env_.text.text_line_number();
  int user_index = env_.editor.index;
  int user_top = env_.editor.top_line();
  s.clear_message_line();
  s.set_colour(15, 0);
  s.put_string("Compiling line ");
  progress_->row = s.row();
  progress_->col = s.col();
  int errors = run_compile();
  if (errors > 0) {
    s.clear_message_line();
    s.set_colour(15, 0);
    s.put_number_right(errors, 3);
    s.put_string(" Error(s) found.");
    s.set_colour(7, 0);
  } else {
    env_.text.text_changed = false;
    OutputTarget t = compiler_->target;
    if (t != OutputTarget::Memory) {
      // The source name is a DOS name here (at most 65 characters count).
      std::string name =
          output_file_name(env_.files.file_name.substr(0, 65), t == OutputTarget::Exe ? "exe" : "chn");
      env_.messages.message_inverse(" Writing " + name + " ");
      uint16_t h = 0;
      // A source named PROG.EXE would be emptied by its own output.
      bool over_source = dos_upper(name) == dos_upper(env_.files.file_name);
      // The name comparison comes before dos_create in the chain below, because creating a file
      // that exists empties it.
      if (!writer) {
        s.clear_message_line();
        s.set_colour(15, 0);
        s.put_string("  No executable writer in this build [" + name + "]");
        s.set_colour(7, 0);
      } else if (over_source || env_.pc.dos_create(name, h) != 0) {
        s.clear_message_line();
        s.set_colour(15, 0);
        s.put_string("  Unable to open the output file [" + name + "]");
        s.set_colour(7, 0);
      } else {
        int r = writer(*compiler_, t, h);
        // Closed before the result is looked at, so the handle is released after a failed write
        // too.
        env_.pc.dos_close(h);
        if (r != 0) {
          s.clear_message_line();
          s.set_colour(15, 0);
          s.put_string("  Disk full writing file [" + name + "]");
          s.set_colour(7, 0);
        } else {
          env_.messages.message_inverse(" Written ok ");
        }
      }
    } else {
      s.set_colour(7, 0);
    }
  }
  env_.editor.goto_line_col(user_line, user_index, user_top);
}

// Without a changed text, an invalid-code flag or a first compile still to do, the stored error
// count of the last compile decides, and nothing is compiled again.
bool CompileDriver::compile_for_run() {
  if (env_.text.text_changed || env_.text.code_invalid || !compiled_once_) {
    // A failed autosave has said why; running would clear that message
    // and leave the user believing the text is on disk.
    if (env_.options.opt_autosave && env_.files.file_save() < 0) return false;
    env_.text.code_invalid = false;
    compile_command();
  }
  return error_count_ == 0;
}

void CompileDriver::run_command() {
  if (!compile_for_run()) return;
  if (!runner) return;
  int user_line = env_.text.text_line_number();
  int user_index = env_.editor.index;
  int user_top = env_.editor.top_line();
  Screen& s = env_.screen;
  RunOutcome out;
  s.clear_screen();
  s.set_cursor(24, 0);
  // Without a main program nothing runs; out keeps its defaults and the command ends like a run
  // without errors.
  if (compiler_->results.has_main) out = runner(*compiler_);
  // Holds the program's last screen until a key is pressed, before the editor is drawn over it.
  env_.getkey();
  s.clear_screen();
  env_.menus.menu_bar();
  env_.editor.status_full(env_.files.file_name);
  if (out.runtime_error) {
    env_.editor.show_rows(1, Environment::kTextRows, user_top);
    // A break in a program that kept no line leaves the user where they were.
    if (out.user_break && out.line < 1) env_.editor.goto_line_col(user_line, user_index, user_top);
    else env_.editor.goto_line_col(out.line < 1 ? 1 : out.line, 0, user_top);
    s.clear_message_line();
    s.set_colour(15, 0);
    s.put_string(" Error #");
    s.put_number_right(out.error_number, 3);
    s.put_string(" : ");
    s.put_string(runtime_message ? runtime_message(out.error_number) : std::string());
    s.put_string("  ");
    s.set_colour(7, 0);
    env_.editor.cursor_place(env_.editor.cur_row);  // typing goes on in the failing line
  } else {
    env_.editor.show_rows(1, Environment::kTextRows, user_top);
    env_.editor.goto_line_col(user_line, user_index, user_top);
  }
}

void CompileDriver::find_next_error() {
  Screen& s = env_.screen;
  if (error_count_ == 0) {
    s.clear_message_line();
    s.set_colour(15, 0);
    s.put_string("No errors.");
    s.set_colour(7, 0);
    env_.editor.cursor_place(env_.editor.cur_row);
    return;
  }
  // More errors can be counted than are stored, so the position wraps at whichever limit comes
  // first. With three errors, presses show 0, 1, 2 and then 0 again.
  if (f8_position_ >= error_count_ || f8_position_ >= kMaxStoredErrors) f8_position_ = 0;
  const CompileError& e = compiler_->errors.at(f8_position_);
  int line = e.line - 1;
  if (line < 1) line = 1;
  if (line > env_.text.text_line_count()) line = env_.text.text_line_count() > 0 ? env_.text.text_line_count() : 1;
  env_.editor.goto_line_col(line, e.column, env_.editor.top_line());
  s.clear_message_line();
  s.set_colour(15, 0);
  s.put_string(std::string("Error:[") + compile_error_message(e.number) + "]");
  s.set_colour(7, 0);
  env_.editor.cursor_place(env_.editor.cur_row);  // on the error, where the fix is typed
  ++f8_position_;
}

}  // namespace kvn
