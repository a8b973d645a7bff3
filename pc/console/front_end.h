// What the machine needs of a front end: keys in, the text screen out.
//
// The machine calls service() every time slice (and when a program waits for
// a key); the front end copies new keys into the machine's keyboard through
// KeySink and, no more than about 60 times a second, shows the screen.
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
  // Gives the front end a chance to deliver keys and redraw.
  virtual void service(KeySink& keys, const ScreenView& screen) = 0;
  // The program waits for a key and none is buffered. A headless front end
  // whose script is spent returns false: the run must end with an error.
  virtual bool wait_for_key(KeySink& keys, const ScreenView& screen) = 0;
  virtual void bell() {}
  // Final screen, at the end of a run.
  virtual void finish(const ScreenView& screen) {}
  virtual bool headless() const = 0;
};

}  // namespace kvn
