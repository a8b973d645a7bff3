// Key codes and command codes, the two translation tables, and reading keys.
// A key is 1-255 (its character) or 256 + scan code; -1 means none waiting.
// Commands start at 0x200 so that they never collide with keys.
#pragma once
#include <cstdint>

#include "shell/platform.h"

namespace kvn {

enum : int {
  KEY_F1 = 0x13B, KEY_CTRL_F1 = 0x15E, KEY_F2 = 0x13C, KEY_F3 = 0x13D, KEY_F4 = 0x13E,
  KEY_F5 = 0x13F, KEY_F6 = 0x140, KEY_F7 = 0x141, KEY_F8 = 0x142, KEY_F9 = 0x143,
  KEY_F10 = 0x144, KEY_ALT_F10 = 0x171,
  // Alt and a letter: 256 + the letter key's scan code.
  KEY_ALT_Q = 0x110, KEY_ALT_W, KEY_ALT_E, KEY_ALT_R, KEY_ALT_T, KEY_ALT_Y, KEY_ALT_U,
  KEY_ALT_I, KEY_ALT_O, KEY_ALT_P,
  KEY_ALT_A = 0x11E, KEY_ALT_S, KEY_ALT_D, KEY_ALT_F, KEY_ALT_G, KEY_ALT_H, KEY_ALT_J,
  KEY_ALT_K, KEY_ALT_L,
  KEY_ALT_Z = 0x12C, KEY_ALT_X, KEY_ALT_C, KEY_ALT_V, KEY_ALT_B, KEY_ALT_N, KEY_ALT_M,
  KEY_HOME = 0x147, KEY_UP = 0x148, KEY_PGUP = 0x149, KEY_LEFT = 0x14B,
  KEY_RIGHT = 0x14D, KEY_END = 0x14F, KEY_DOWN = 0x150, KEY_PGDN = 0x151,
  KEY_INS = 0x152, KEY_DEL = 0x153, KEY_CTRL_LEFT = 0x173, KEY_CTRL_RIGHT = 0x174,
};

enum : int {
  CMD_ENTER = 0x200, CMD_BACKSPACE, CMD_DELETE, CMD_INSERT_MODE, CMD_DELETE_LINE,
  CMD_UNDELETE, CMD_UP, CMD_INSERT_LINE, CMD_DOWN, CMD_INSERT_LINE_BELOW, CMD_LEFT,
  CMD_RIGHT, CMD_WORD_LEFT, CMD_WORD_RIGHT, CMD_SAVE, CMD_MENU_EDIT, CMD_MENU_RUN,
  CMD_MENU_OPTIONS, CMD_MENU_FILE, CMD_NEW_NAME, CMD_READ, CMD_PAGE_UP, CMD_PAGE_DOWN,
  CMD_TOP, CMD_BOTTOM, CMD_SEARCH, CMD_SEARCH_AGAIN, CMD_REPLACE, CMD_HELP,
  CMD_LINE_START, CMD_LINE_END, CMD_COMPILE, CMD_NEXT_ERROR, CMD_RUN, CMD_MARK,
  CMD_COPY_BLOCK, CMD_MOVE_BLOCK, CMD_HELP_TOPIC,
  CMD_ESCAPE = 0x228, CMD_EXIT, CMD_LOAD, CMD_SAVE_EXIT,
};

struct PrefixKey {
  uint8_t prefix;
  uint8_t letter;
  uint16_t command;
};
struct KeyCommand {
  uint16_t key;
  uint16_t command;
};

// Both tables end with an entry whose first field is 0.
extern const PrefixKey kPrefixKeys[];
extern const KeyCommand kKeyCommands[];

struct KeysSpent {};

class Keyboard {
 public:
  explicit Keyboard(Platform& pc) : pc_(pc) {}

  // Blocks until a key comes. When no key can ever come (a headless script
  // is spent) it throws KeysSpent, so that no key loop can spin forever.
  int getkey();
  int getkey_nowait();  // -1 when no key is waiting
  int translate_key(int key);

 private:
  static constexpr int kRing = 20;
  Platform& pc_;
  int ring_[kRing] = {};
  int read_ = 0, write_ = 0;
};

}  // namespace kvn
