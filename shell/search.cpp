// Search and replace over the program text. Matching folds a-z to A-Z,
// "?" matches any one character, a leading "^" anchors to the line start.
#include <algorithm>

#include "shell/environment.h"

namespace kvn {

namespace {
char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
constexpr int kLastSearchLine = 32000;
}  // namespace

// Tests the whole pattern at one position only; the callers step pos along the line. An empty
// pattern fits at any position, and that is what a lone "^" leaves.
bool Environment::pattern_match(const char* ln, int len, const std::string& pat, int pos) {
  for (size_t i = 0; i < pat.size(); ++i) {
    int at = pos + int(i);
    // Comes before the "?" test, so "?" needs a real character too: "A?" at pos 4 of a 5-character
    // line fails at 5.
    if (at >= len) return false;
    if (pat[i] == '?') continue;
    if (fold(pat[i]) != fold(ln[at])) return false;
  }
  return true;
}

// Looks forward from the cursor without wrapping round. Returns 1 with the editor on the match, or
// -1 when the search was cancelled, stopped or found nothing.
int Environment::search(bool ask) {
  // The scan reads the text, so pending edits of the current line have to be in it first.
  if (editor.line_commit() < 0) return -1;
  save_cursor();
  int row = saved_row_, col = saved_col_;
  int here = text.text_line_number(), keep = editor.index, top = editor.top_line();
  if (ask) {
    screen.set_colour(15, 0);
    screen.clear_message_line();
    screen.put_string("Pattern : ");
    prompts.line_input(search_pattern, 50, false);
    screen.set_colour(7, 0);
    screen.clear_message_line();
  }
  if (search_pattern.empty()) {
    editor.index = keep;
    screen.set_cursor(row, col);
    return -1;
  }
  messages.message_inverse("Searching...");
  const bool anchored = search_pattern[0] == '^';
  const std::string pat = anchored ? search_pattern.substr(1) : search_pattern;
  char buf[TextBuffer::kMaxLine + 1];
  int found_line = 0, found_pos = 0;
  int last = std::min(text.text_line_count(), kLastSearchLine);
  for (int ln = here; ln <= last && !found_line; ++ln) {
    // With no key waiting k is -1 and the scan goes on. A space pauses it until the next key: a
    // second space resumes, anything else stops. A stop ends under "Not found" like a search that
    // ran out.
    int k = getkey_nowait();
    if (k == ' ') k = getkey() == ' ' ? -1 : 0;
    if (k != -1) break;
    if (text.text_line_number() != ln && text.text_next_line() < 0) break;
    int len = editor.read_text_line(buf);
    if (anchored) {
      // The cursor's own line is passed over, or searching again would stop at the same line start
      // each time.
      if (ln != here && pattern_match(buf, len, pat, 0)) {
        found_line = ln;
        found_pos = 0;
      }
      continue;
    }
    // Starts behind the cursor for the same reason: with index 4 the first try is at 5.
    for (int p = ln == here ? keep + 1 : 0; p < len; ++p) {
      if (pattern_match(buf, len, pat, p)) {
        found_line = ln;
        found_pos = p;
        break;
      }
    }
  }
  if (found_line) {
    messages.message_inverse("Found");
    screen.set_cursor(row, col);
    text.text_goto_line(here);
    editor.goto_line_col(found_line, found_pos, top);
    return 1;
  }
  messages.message_inverse("Not found");
  text.text_goto_line(here);
  editor.line_load();
  editor.index = keep;
  screen.set_cursor(row, col);
  return -1;
}

// Builds the changed line in out and leaves the text alone. old_text must be the pattern without
// "^" and must have matched at pos. Old "A?C?", new "?-?" and the line "xA1C2y" at pos 1 give
// "x1-2y" and the result 5: the first "?" takes the 1, the second the 2, and "y" follows from
// behind the match.
int Environment::build_replacement(const char* ln, int len, std::string& out, const std::string& old_text,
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
      messages.show_message("too many ?'s in change mask");
      return -1;
    }
    out.push_back(ln[pos + int(oi)]);
    ++oi;
  }
  int after = pos + int(old_text.size());
  if (after < len) out.append(ln + after, size_t(len - after));
  if (int(out.size()) > TextBuffer::kMaxLine) {
    messages.show_message("new line too long");
    return -1;
  }
  return int(out.size());
}

// 0 no, 1 yes, 2 quit, 3 all.
int Environment::replace_ask(int ln, int pos, int top, int& reply) {
  editor.goto_line_col(ln, pos, top);
  int row = screen.row(), col = screen.col();
  // reply belongs to the caller and keeps its value between hits, so one A answers the later
  // questions too.
  if (reply != 3) {
    screen.set_colour(15, 0);
    screen.clear_message_line();
    screen.put_string("Replace ? (Y/N/A/Q) ");
    screen.set_cursor(row, col);
    for (;;) {
      int k = next_command();
      if (k == 'A' || k == 'a') reply = 3;
      else if (k == 'Q' || k == 'q') reply = 2;
      else if (k == 'Y' || k == 'y') reply = 1;
      else if (k == 'N' || k == 'n') reply = 0;
      else continue;
      break;
    }
    screen.set_colour(7, 0);
    screen.clear_message_line();
    screen.set_cursor(row, col);
  }
  editor.status_position();
  return reply;
}

// Stores s over the text's current line, so that must be the line of the match. The edit line is
// reloaded even when the store fails; the caller sees the failure as a negative result.
int Environment::replace_current(const std::string& s, int at) {
  int r = text.text_replace_line(s.data(), int(s.size()));
  editor.line_load();
  editor.set_index(at);
  editor.draw_cursor_line();
  return r;
}

int Environment::replace() {
  if (editor.line_commit() < 0) return -1;
  int changes = 0, reply = 0;
  int j = text.text_line_number();
  // The scan moves the text's current line, never the window: its top is
  // kept here and follows each question's move.
  int top = editor.top_line();
  save_cursor();
  int row = saved_row_, col = saved_col_;
  std::string old_text, new_text;
  screen.set_colour(15, 0);
  screen.clear_message_line();
  screen.put_string("Old string : ");
  prompts.line_input(old_text, 50, false);
  if (old_text.empty()) {
    screen.set_colour(7, 0);
    screen.clear_message_line();
    screen.set_cursor(row, col);
    return -1;
  }
  screen.clear_message_line();
  screen.put_string("New string : ");
  prompts.line_input(new_text, 50, false);
  screen.set_colour(7, 0);
  screen.clear_message_line();
  screen.set_cursor(row, col);
  if (new_text.empty()) return -1;

  int ret = j;
  messages.message_inverse("Searching...");
  const bool anchored = old_text[0] == '^';
  // A lone "^" leaves an empty pattern: new text "X" then goes in front of each line agreed to.
  const std::string pat = anchored ? old_text.substr(1) : old_text;
  char buf[TextBuffer::kMaxLine + 1];
  bool quit = false;
  for (int ln = j; ln <= text.text_line_count() && !quit; ++ln) {
    text.text_goto_line(ln);
    if (text.text_at_end()) break;
    int len = editor.read_text_line(buf);
    if (anchored) {
      if (!pattern_match(buf, len, pat, 0)) continue;
      if (replace_ask(ln, 0, top, reply) == 2) {
        quit = true;
        break;
      }
      top = editor.top_line();
      ret = ln;
      if (reply == 0) continue;
      std::string out;
      if (build_replacement(buf, len, out, pat, new_text, 0) < 0) return -1;
      // No room for the new line: the message is up, the command ends like a failed build.
      if (replace_current(out, 0) < 0) return -1;
      ++changes;
      continue;
    }
    // Tries the current line from its start, also what lies before the cursor. After a no the next
    // position follows; after a change, the one behind the new text: with LPRINT put in at 0, p
    // becomes 5 and the loop makes it 6.
    for (int p = 0; p < len; ++p) {
      if (!pattern_match(buf, len, pat, p)) continue;
      if (replace_ask(ln, p, top, reply) == 2) {
        quit = true;
        break;
      }
      top = editor.top_line();
      ret = ln;
      if (reply == 0) continue;
      std::string out;
      if (build_replacement(buf, len, out, pat, new_text, p) < 0) return -1;
      if (replace_current(out, p) < 0) return -1;
      ++changes;
      len = int(out.size());
      std::copy(out.begin(), out.end(), buf);
      buf[len] = 0;
      // Go on behind the new text: the old one may occur inside it (PRINT
      // in LPRINT), and replacing that again would grow the line without end.
      p += int(new_text.size()) - 1;
    }
  }
  // Quitting leaves the cursor on the match in question. Otherwise it goes to the line of the last
  // question, or to the starting line when there was none.
  if (!quit) {
    int keep = editor.index;
    editor.goto_line_col(ret, keep, top);
  }
  int r = screen.row(), c = screen.col();
  screen.clear_message_line();
  if (changes == 0) {
    screen.put_string("   No changes made");
  } else {
    screen.set_colour(15, 0);
    screen.put_string("   " + std::to_string(changes) + " changes.");
    screen.set_colour(7, 0);
  }
  screen.set_cursor(r, c);
  return 1;
}

}  // namespace kvn
