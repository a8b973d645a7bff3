// What the machine needs of a front end: keys in, the text screen out.
//
// The machine calls service() every time slice (and when a program waits for
// a key); the front end copies new keys into the machine's keyboard through
// KeySink and, no more than about 60 times a second, shows the screen.
//
// Keys in the terminal (TerminalFrontEnd):
//   - Every key a PC keyboard gives that a terminal can send arrives as the
//     BIOS key word the PC would give: letters, Ctrl letters (Ctrl-C, Ctrl-S,
//     Ctrl-Q and Ctrl-Z included: the terminal runs raw, with no flow control
//     and no signal keys), Alt letters and digits (whether the terminal sends
//     Alt as an ESC prefix or as the meta bit), F1-F12 with Shift, Ctrl and
//     Alt, the cursor block with Ctrl and Alt, Shift-Tab.
//   - Ctrl-\ (Ctrl-backslash) is Ctrl-Break. The PC key has no terminal
//     equivalent, and Ctrl-backslash is the terminal's own "quit" key, so it
//     is where a user reaches first to stop a runaway program. It reaches the machine as
//     KeySink::ctrl_break(), never as a key word.
//   - A lone Esc is told from the start of an escape sequence by a pause of
//     about 30 ms after it.
//   - With the meta bit, Alt-letter arrives as the Latin-1 letter 0x80 above
//     it (Alt-A as U+00C1, Alt-x as U+00F8); those Latin-1 letters are
//     therefore read as Alt keys, never as typed characters.
#pragma once
#include <cstdint>
#include <string>

namespace kvn {

// A BIOS key word: scan code in the high byte, character in the low byte,
// exactly as INT 16h function 0 returns it.
using KeyWord = uint16_t;

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual bool push_key(KeyWord key) = 0;  // false when the buffer is full
  virtual void ctrl_break() = 0;           // the user pressed Ctrl-Break
  // True while the BIOS keyboard buffer holds a key the program has not read.
  // A headless script hands over its next key only when this is false, so
  // a program sees its keys one at a time, as DOSBox runs them through
  // dosbox-run's INT 16h hook. (The default makes the script fill the
  // buffer as fast as it takes keys instead.)
  virtual bool key_buffered() const { return false; }
};

struct ScreenView {
  const uint8_t* cells;  // video memory: character, attribute pairs
  int rows, cols;        // 25 x 80
  int cursor_row, cursor_col;
  bool cursor_visible;
  bool mono;             // mode 7
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Gives the front end a chance to deliver keys and redraw. For a headless
  // script to behave exactly as under dosbox-run, where a script key is
  // visible to INT 16h function 01h/11h the moment the previous one is read,
  // the machine also calls service() when such a peek finds the buffer empty.
  virtual void service(KeySink& keys, const ScreenView& screen) = 0;
  // The program waits for a key and none is buffered. A headless front end
  // whose script is spent returns false: the run must end with an error.
  // True does not promise a key: the terminal returns after about one timer
  // tick (55 ms) without one so that the machine's clock keeps running; the
  // machine checks its buffer and calls again.
  virtual bool wait_for_key(KeySink& keys, const ScreenView& screen) = 0;
  virtual void bell() {}
  // Final screen, at the end of a run.
  virtual void finish(const ScreenView& /*screen*/) {}
  virtual bool headless() const = 0;
};

}  // namespace kvn
