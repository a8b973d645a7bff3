/*
 * Finds the next match behind the cursor, or walks from the current line to the end of the text
 * and changes the matches the user agrees to. Both commands commit the edit line first, then read
 * one line at a time into a local buffer and try pattern_match on it. For a hit, replace_ask moves
 * the editor there, build_replacement composes the new line outside the text, and replace_current
 * stores it over the text's current line, so the three must run in this order. The scans move that
 * current line, which is why the window's top is remembered.
 */
#include <algorithm>

#include "shell/search_replace.h"

namespace kvn {

namespace {
char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
constexpr int kLastSearchLine = 32000;
}  // namespace

// A try that would run past len fails, even where the pattern has "?". An empty pattern fits at
// any position.
bool SearchReplace::pattern_match(const char* ln, int len, const std::string& pat, int pos) {
  for (size_t i = 0; i < pat.size(); ++i) {
    int at = pos + int(i);
    if (at >= len) return false;
    if (pat[i] == '?') continue;
    if (fold(pat[i]) != fold(ln[at])) return false;
  }
  return true;
}

int SearchReplace::search(bool ask) {
  if (editor_.line_commit() < 0) return -1;
  int row = screen_.row(), col = screen_.col();
  int here = text_.text_line_number(), keep = editor_.index, top = editor_.top_line();
  if (ask) {
    screen_.set_colour(15, 0);
    screen_.clear_message_line();
    screen_.put_string("Pattern : ");
    prompts_.line_input(search_pattern, 50, false);
    screen_.set_colour(7, 0);
    screen_.clear_message_line();
  }
  if (search_pattern.empty()) {
    editor_.index = keep;
    screen_.set_cursor(row, col);
    return -1;
  }
  messages_.message_inverse("Searching...");
  const bool anchored = search_pattern[0] == '^';
  const std::string pat = anchored ? search_pattern.substr(1) : search_pattern;
  char buf[TextBuffer::kMaxLine + 1];
  int found_line = 0, found_pos = 0;
  int last = std::min(text_.text_line_count(), kLastSearchLine);
  for (int ln = here; ln <= last && !found_line; ++ln) {
    int k = keys_.getkey_nowait();
    // A space holds the scan until the next key, and only a second space lets it go on. Any other
    // key stops it, which ends like a search without a match.
    if (k == ' ') k = keys_.getkey() == ' ' ? -1 : 0;
    if (k != -1) break;
    if (text_.text_line_number() != ln && text_.text_next_line() < 0) break;
    int len = editor_.read_text_line(buf);
    if (anchored) {
      // The starting line never counts for an anchored pattern, so repeating the search moves on.
      if (ln != here && pattern_match(buf, len, pat, 0)) {
        found_line = ln;
        found_pos = 0;
      }
      continue;
    }
    for (int p = ln == here ? keep + 1 : 0; p < len; ++p) {
      if (pattern_match(buf, len, pat, p)) {
        found_line = ln;
        found_pos = p;
        break;
      }
    }
  }
  if (found_line) {
    messages_.message_inverse("Found");
    screen_.set_cursor(row, col);
    text_.text_goto_line(here);
    editor_.goto_line_col(found_line, found_pos, top);
    return 1;
  }
  messages_.message_inverse("Not found");
  text_.text_goto_line(here);
  editor_.line_load();
  editor_.index = keep;
  screen_.set_cursor(row, col);
  return -1;
}

// pos must be a hit of old_text, given without its "^". Each "?" of the new text takes the
// character under the next unused "?" of the old one. With old "FOR ?", new "TO ?" and the line
// "FOR I=1" at 0, oi stops at 4, ln[4] is I, and out becomes "TO I=1".
int SearchReplace::build_replacement(const char* ln, int len, std::string& out, const std::string& old_text,
                                   const std::string& new_text, int pos) {
  out.assign(ln, size_t(pos));
  size_t oi = 0;
  for (char ch : new_text) {
    if (ch != '?') {
      out.push_back(ch);
      continue;
    }
    while (oi < old_text.size() && old_text[oi] != '?') ++oi;
    if (oi >= old_text.size()) {
      messages_.show_message("too many ?'s in change mask");
      return -1;
    }
    out.push_back(ln[pos + int(oi)]);
    ++oi;
  }
  int after = pos + int(old_text.size());
  if (after < len) out.append(ln + after, size_t(len - after));
  // This limit lets replace copy the result and a closing 0 into its buffer of kMaxLine + 1 bytes.
  if (int(out.size()) > TextBuffer::kMaxLine) {
    messages_.show_message("new line too long");
    return -1;
  }
  return int(out.size());
}

// 0 no, 1 yes, 2 quit, 3 all.
int SearchReplace::replace_ask(int ln, int pos, int top, int& reply) {
  editor_.goto_line_col(ln, pos, top);
  int row = screen_.row(), col = screen_.col();
  // An earlier A is still in reply, which the caller passes on from hit to hit, so no more
  // questions come.
  if (reply != 3) {
    screen_.set_colour(15, 0);
    screen_.clear_message_line();
    screen_.put_string("Replace ? (Y/N/A/Q) ");
    screen_.set_cursor(row, col);
    for (;;) {
      int k = next_command();
      if (k == 'A' || k == 'a') reply = 3;
      else if (k == 'Q' || k == 'q') reply = 2;
      else if (k == 'Y' || k == 'y') reply = 1;
      else if (k == 'N' || k == 'n') reply = 0;
      else continue;
      break;
    }
    screen_.set_colour(7, 0);
    screen_.clear_message_line();
    screen_.set_cursor(row, col);
  }
  editor_.status_position();
  return reply;
}

// Reloads the edit line whether or not the store worked, so that the screen shows what the text
// now holds.
int SearchReplace::replace_current(const std::string& s, int at) {
  int r = text_.text_replace_line(s.data(), int(s.size()));
  editor_.line_load();
  editor_.set_index(at);
  editor_.draw_cursor_line();
  return r;
}

int SearchReplace::replace() {
  if (editor_.line_commit() < 0) return -1;
  int changes = 0, reply = 0;
  int j = text_.text_line_number();
  // The scan moves the text's current line, never the window: its top is
  // kept here and follows each question's move.
  int top = editor_.top_line();
  int row = screen_.row(), col = screen_.col();
  std::string old_text, new_text;
  screen_.set_colour(15, 0);
  screen_.clear_message_line();
  screen_.put_string("Old string : ");
  prompts_.line_input(old_text, 50, false);
  if (old_text.empty()) {
    screen_.set_colour(7, 0);
    screen_.clear_message_line();
    screen_.set_cursor(row, col);
    return -1;
  }
  screen_.clear_message_line();
  screen_.put_string("New string : ");
  prompts_.line_input(new_text, 50, false);
  screen_.set_colour(7, 0);
  screen_.clear_message_line();
  screen_.set_cursor(row, col);
  // An empty answer cancels the command rather than deleting the matches.
  if (new_text.empty()) return -1;

  int ret = j;
  messages_.message_inverse("Searching...");
  const bool anchored = old_text[0] == '^';
  const std::string pat = anchored ? old_text.substr(1) : old_text;
  char buf[TextBuffer::kMaxLine + 1];
  bool quit = false;
  for (int ln = j; ln <= text_.text_line_count() && !quit; ++ln) {
    text_.text_goto_line(ln);
    if (text_.text_at_end()) break;
    int len = editor_.read_text_line(buf);
    // An anchored old text is only tried at the start of the line.
    for (int p = 0; anchored ? p == 0 : p < len; ++p) {
      if (!pattern_match(buf, len, pat, p)) continue;
      if (replace_ask(ln, p, top, reply) == 2) {
        quit = true;
        break;
      }
      top = editor_.top_line();
      ret = ln;
      if (reply == 0) continue;
      std::string out;
      // Changes already made stay in the text when this one fails.
      if (build_replacement(buf, len, out, pat, new_text, p) < 0) return -1;
      // No room for the new line: the message is up, the command ends like a failed build.
      if (replace_current(out, p) < 0) return -1;
      ++changes;
      // The rest of the line is matched against its changed form.
      len = int(out.size());
      std::copy(out.begin(), out.end(), buf);
      buf[len] = 0;
      // Go on behind the new text: the old one may occur inside it (PRINT
      // in LPRINT), and replacing that again would grow the line without end.
      p += int(new_text.size()) - 1;
    }
  }
  // After Q the cursor stays at the match in question.
  if (!quit) {
    int keep = editor_.index;
    editor_.goto_line_col(ret, keep, top);
  }
  int r = screen_.row(), c = screen_.col();
  screen_.clear_message_line();
  if (changes == 0) {
    screen_.put_string("   No changes made");
  } else {
    screen_.set_colour(15, 0);
    screen_.put_string("   " + std::to_string(changes) + " changes.");
    screen_.set_colour(7, 0);
  }
  screen_.set_cursor(r, c);
  return 1;
}

}  // namespace kvn
