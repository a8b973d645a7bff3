/*
 * Turns the platform's raw key words into key codes, and key codes into editor commands. The
 * reading calls empty the ring before they ask the platform, so queued keys come out first and in
 * order. translate_key tries the prefix table, which costs a second key, and then the single-key
 * table; a key found in neither passes through as itself, which is how typed characters get by.
 */
#include "shell/keys.h"

namespace kvn {

const PrefixKey kPrefixKeys[] = {
    {11, 'D', CMD_SAVE}, {11, 'R', CMD_READ},     {11, 'S', CMD_SAVE},
    {11, 'Q', CMD_EXIT}, {11, 'X', CMD_SAVE_EXIT}, {17, 'A', CMD_REPLACE},
    {17, 'C', CMD_BOTTOM}, {17, 'D', CMD_LINE_END}, {17, 'F', CMD_SEARCH},
    {17, 'R', CMD_TOP},  {17, 'S', CMD_LINE_START}, {0, 0, 0},
};

const KeyCommand kKeyCommands[] = {
    {13, CMD_ENTER},          {8, CMD_BACKSPACE},
    {KEY_DEL, CMD_DELETE},    {7, CMD_DELETE},
    {KEY_INS, CMD_INSERT_MODE},
    {25, CMD_DELETE_LINE},    {KEY_ALT_D, CMD_DELETE_LINE},
    {21, CMD_UNDELETE},       {KEY_ALT_U, CMD_UNDELETE},
    {KEY_UP, CMD_UP},         {5, CMD_UP},
    {KEY_ALT_I, CMD_INSERT_LINE},
    {KEY_DOWN, CMD_DOWN},     {24, CMD_DOWN},
    {KEY_ALT_K, CMD_INSERT_LINE_BELOW},
    {KEY_LEFT, CMD_LEFT},     {19, CMD_LEFT},
    {KEY_RIGHT, CMD_RIGHT},   {4, CMD_RIGHT},
    {KEY_CTRL_LEFT, CMD_WORD_LEFT},   {1, CMD_WORD_LEFT},
    {KEY_CTRL_RIGHT, CMD_WORD_RIGHT}, {6, CMD_WORD_RIGHT},
    {KEY_ALT_W, CMD_SAVE},
    {KEY_ALT_E, CMD_MENU_EDIT},   {KEY_ALT_R, CMD_MENU_RUN},
    {KEY_ALT_O, CMD_MENU_OPTIONS}, {KEY_ALT_F, CMD_MENU_FILE},
    {KEY_ALT_N, CMD_NEW_NAME},    {KEY_ALT_A, CMD_READ},
    {KEY_PGUP, CMD_PAGE_UP},  {18, CMD_PAGE_UP},
    {KEY_PGDN, CMD_PAGE_DOWN}, {3, CMD_PAGE_DOWN},
    {KEY_HOME, CMD_TOP},      {KEY_END, CMD_BOTTOM},
    {KEY_F10, CMD_SEARCH},    {KEY_ALT_S, CMD_SEARCH},
    {KEY_ALT_F10, CMD_SEARCH_AGAIN}, {12, CMD_SEARCH_AGAIN},
    {KEY_ALT_T, CMD_REPLACE},     {KEY_F1, CMD_HELP},
    {KEY_CTRL_F1, CMD_HELP_TOPIC},
    {KEY_F5, CMD_LINE_START},  {KEY_F6, CMD_LINE_END},
    {KEY_F7, CMD_COMPILE},     {KEY_F8, CMD_NEXT_ERROR},
    {KEY_F9, CMD_RUN},         {KEY_ALT_M, CMD_MARK},
    {KEY_ALT_C, CMD_COPY_BLOCK},  {KEY_ALT_V, CMD_MOVE_BLOCK},
    {27, CMD_ESCAPE},         {KEY_ALT_X, CMD_EXIT},
    {KEY_ALT_L, CMD_LOAD},        {0, 0},
};

// The low byte is the character and the high byte the scan code, which counts only when the
// character is 0: 0x4800 gives 0x148, KEY_UP, while 0x1C0D gives plain 13.
static int key_from_word(int word) {
  int ch = word & 0xFF;
  return ch ? ch : 256 + ((word >> 8) & 0xFF);
}

int Keyboard::getkey() {
  if (read_ != write_) {
    int k = ring_[read_];
    read_ = (read_ + 1) % kRing;
    return k;
  }
  int w = pc_.key_read();
  if (w < 0) throw KeysSpent{};
  return key_from_word(w);
}

int Keyboard::getkey_nowait() {
  if (read_ != write_) return getkey();
  // Peeking first keeps this call from blocking, since getkey would wait.
  if (pc_.key_peek() < 0) return -1;
  return getkey();
}

int Keyboard::translate_key(int key) {
  bool is_prefix = false;
  for (const PrefixKey* p = kPrefixKeys; p->prefix; ++p)
    if (p->prefix == key) is_prefix = true;
  if (is_prefix) {
    // This waits for the second key, so KeysSpent can leave from here too.
    int second = getkey();
    // The second key may be the capital or its control code: after 11, both 'D' (68) and 4 (68 -
    // 0x40) give CMD_SAVE.
    for (const PrefixKey* p = kPrefixKeys; p->prefix; ++p)
      if (p->prefix == key && (second == p->letter || second == p->letter - 0x40))
        return p->command;
    // An unknown pair uses up both keys and gives 0, which is neither a key nor a command.
    return 0;
  }
  for (const KeyCommand* k = kKeyCommands; k->key; ++k)
    if (k->key == key) return k->command;
  return key;
}

}  // namespace kvn
