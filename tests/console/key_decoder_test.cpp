// What xterm, tmux, the Linux console and rxvt send for each key, and the
// BIOS key word the program must see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console/key_decoder.h"

namespace kvn {
namespace {

// flush stands for the pause after the last byte; without it an Esc or a cut sequence at the end
// would stay pending and give no key.
std::vector<TerminalKey> decode_all(const std::string& bytes) {
  KeyDecoder d;
  std::vector<TerminalKey> out;
  d.feed(bytes, out);
  d.flush(out);
  return out;
}

// Ctrl-Break comes as a flag, so 0xFFFF stands in for it here and its place among the other keys
// can be checked.
std::vector<KeyWord> words(const std::vector<TerminalKey>& keys) {
  std::vector<KeyWord> w;
  for (const TerminalKey& k : keys) w.push_back(k.ctrl_break ? 0xFFFF : k.word);
  return w;
}

struct Case {
  const char* what;
  // A std::string can hold a NUL if the row gives the length. Literals in the rows are split where
  // the next character is a hex digit that would lengthen the escape before it.
  std::string bytes;
  std::vector<KeyWord> keys;
};

// The high byte of a key word is the scan code, the low byte the character: a is 0x1E61. Cursor
// and function keys have 0 below, and the pound sign, which comes as text without a key, has 0
// above. Alt adds 0x5000 to a cursor key: Left, 0x4B00, becomes 0x9B00.
TEST(KeyDecoder, Keys) {
  const Case cases[] = {
      {"letters and digits", "aZ5 ", {0x1E61, 0x2C5A, 0x0635, 0x3920}},
      {"punctuation", "!{|~", {0x0221, 0x1A7B, 0x2B7C, 0x297E}},
      {"Enter, Tab, Esc pause", "\r\t\x1b", {0x1C0D, 0x0F09, 0x011B}},
      {"Backspace as DEL or ^H", "\x7f\x08", {0x0E08, 0x0E08}},
      {"Ctrl letters the tty would swallow", "\x03\x13\x11\x1a\x16\x0f",
       {0x2E03, 0x1F13, 0x1011, 0x2C1A, 0x2F16, 0x180F}},
      {"Ctrl-J, Ctrl-@, Ctrl-]", std::string("\x0a\x00\x1d", 3), {0x240A, 0x0300, 0x1B1D}},
      {"Ctrl-backslash is Ctrl-Break", "a\x1c", {0x1E61, 0xFFFF}},
      {"cursor keys, CSI", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F", {0x4800, 0x5000, 0x4D00, 0x4B00, 0x4700, 0x4F00}},
      {"cursor keys, SS3", "\x1bOA\x1bOD\x1bOH\x1bOF", {0x4800, 0x4B00, 0x4700, 0x4F00}},
      {"tmux Home and End", "\x1b[1~\x1b[4~", {0x4700, 0x4F00}},
      {"rxvt Home and End", "\x1b[7~\x1b[8~", {0x4700, 0x4F00}},
      {"editing block", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
      {"F1-F4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"F1-F4, vt220", "\x1b[11~\x1b[14~", {0x3B00, 0x3E00}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {0x3F00, 0x4000, 0x4300, 0x4400, 0x8500, 0x8600}},
      {"Linux console F1, F5", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
      {"Ctrl-Left, Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {0x7300, 0x7400}},
      {"Ctrl-Home, Ctrl-End, Ctrl-PgUp, Ctrl-PgDn", "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
       {0x7700, 0x7500, 0x8400, 0x7600}},
      {"Alt-F10, xterm", "\x1b[21;3~", {0x7100}},
      {"Shift-F1, Ctrl-F2, Alt-F4", "\x1b[1;2P\x1b[1;5Q\x1b[1;3S", {0x5400, 0x5F00, 0x6B00}},
      {"Shift-arrow is the arrow", "\x1b[1;2A", {0x4800}},
      {"Alt-arrow", "\x1b[1;3B", {0x5000 + 0x5000}},
      {"Shift-Tab", "\x1b[Z", {0x0F00}},
      {"rxvt Ctrl-arrows and Ctrl-PgUp", "\x1bOd\x1bOc\x1b[5^", {0x7300, 0x7400, 0x8400}},
      {"Alt letters as ESC prefix", "\x1bx\x1b" "F\x1bq", {0x2D00, 0x2100, 0x1000}},
      {"Alt digits and Alt-=", "\x1b" "1\x1b" "0\x1b=", {0x7800, 0x8100, 0x8300}},
      {"Alt-Enter, Alt-Bksp", "\x1b\r\x1b\x7f", {0x1C00, 0x0E00}},
      {"Alt before a sequence", "\x1b\x1b[D", {0x9B00}},
      {"Alt letters as meta bit, UTF-8", "\xc3\xb8\xc3\x81", {0x2D00, 0x1E00}},
      {"Alt letters as meta bit, raw byte", "\xf8" "a", {0x2D00, 0x1E61}},
      {"UTF-8 text to code page 437", "\xc2\xa3\xe2\x94\x80\xc2\xb0", {0x009C, 0x00C4, 0x00F8}},
      {"characters the code page lacks are dropped", "\xe2\x82\xac" "a", {0x1E61}},
      {"unknown sequences vanish whole", "\x1b[200~x\x1b[?1;2c\x1b[I", {0x2D78}},
      {"broken sequence gives way to the next key", "\x1b[1\x1b[A", {0x4800}},
      {"CSI u with Ctrl", "\x1b[97;5u\x1b[92;5u", {0x1E01, 0xFFFF}},
      {"modifyOtherKeys Alt", "\x1b[27;3;120~", {0x2D00}},
      {"keypad in application mode", "\x1bOM\x1bOp\x1bOk", {0x1C0D, 0x0B30, 0x0D2B}},
  };
  for (const Case& c : cases) EXPECT_EQ(words(decode_all(c.bytes)), c.keys) << c.what;
}

// Terminals deliver a sequence in as many reads as they like: a split must
// change nothing, and nothing may come out before a sequence is whole.
TEST(KeyDecoder, SequencesSplitAcrossReads) {
  // Ends in Esc and a cursor key, which is Alt-Up, 0x4800 + 0x5000. That last sequence is whole,
  // so no flush is needed below.
  const std::string stream = "\x1b[21;3~a\x1bOP\xe2\x94\x80\x1b[1;5C\x1bx\x1b\x1b[A";
  const std::vector<KeyWord> expect = {0x7100, 0x1E61, 0x3B00, 0x00C4, 0x7400, 0x2D00, 0x9800};
  // Cuts at 0 and at the full size feed one empty string. A cut right behind an ESC would show an
  // extra 0x011B if the decoder let it out early.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    KeyDecoder d;
    std::vector<TerminalKey> out;
    d.feed(stream.substr(0, cut), out);
    d.feed(stream.substr(cut), out);
    EXPECT_FALSE(d.pending()) << cut;
    EXPECT_EQ(words(out), expect) << "cut at " << cut;
  }
  // Byte by byte.
  KeyDecoder d;
  std::vector<TerminalKey> out;
  // One cut resumes a sequence once; here ESC [21;3~ is resumed six times, so the state must last
  // over many feeds.
  for (char c : stream) d.feed(std::string(1, c), out);
  EXPECT_EQ(words(out), expect);
}

TEST(KeyDecoder, EscapeWaitsForThePause) {
  KeyDecoder d;
  std::vector<TerminalKey> out;
  d.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  // feed cannot tell a lone Esc from the start of a sequence, so it holds the byte; pending says
  // so, and flush ends the wait.
  EXPECT_TRUE(d.pending());
  d.flush(out);
  EXPECT_EQ(words(out), std::vector<KeyWord>{0x011B});
  EXPECT_FALSE(d.pending());

  // Esc Esc is two Escs; Alt-[ and Alt-O are what a lone ESC [ or ESC O are.
  const Case cases[] = {
      {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
      {"Alt-[", "\x1b[", {0x1A00}},
      {"Alt-O", "\x1bO", {0x1800}},
      {"meta byte with nothing after", "\xe1", {0x1E00}},
  };
  // 0xE1 could open a three-byte UTF-8 character, so it has to wait as Esc does. With nothing
  // after it, it counts as Alt with 0xE1 - 0x80 = 0x61, the letter a: 0x1E00.
  for (const Case& c : cases) EXPECT_EQ(words(decode_all(c.bytes)), c.keys) << c.what;
}

TEST(KeyDecoder, EndlessGarbageIsNotHeldForever) {
  KeyDecoder d;
  std::vector<TerminalKey> out;
  d.feed("\x1b[" + std::string(200, '1'), out);
  // An a would be a valid last byte of the sequence. That it comes out as a key shows that the
  // decoder had stopped collecting before it; what becomes of the digits is left open.
  d.feed("a", out);
  EXPECT_FALSE(d.pending());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().word, 0x1E61);
}

}  // namespace
}  // namespace kvn
