/*
 * Splits source lines into token codes. next_token hands out pushed-back tokens first and
 * otherwise scans, and the scanner likewise takes pushed-back characters before the text of the
 * line. Words are looked up in the sorted keyword table; the rest become identifiers typed by
 * suffix, known symbol or first letter. Details of the latest name and number stay in ident_ and
 * literal_ until a later scan overwrites them, so callers must use them in time. Token starts are
 * tracked alongside, because raised errors take their column from them.
 */
#include "compiler/lexer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "compiler/errors.h"
#include "compiler/symbols.h"

namespace kvn {

// Must stay sorted by byte value, since keyword_lookup halves its way through it; a word out of
// order may never be found. Entry 0 is a filler that the search does not reach. Spellings may
// share a code, as ', REM and REMARK do with 63, and LET has code 0, so "found" means >= 0.
const Keyword kKeywordTable[kKeywordCount + 1] = {
    {"", -1},
    {"\"", 141},
    {"#", 142},
    {"'", 63},
    {"(", 143},
    {")", 144},
    {"*", 145},
    {"+", 146},
    {",", 147},
    {"-", 148},
    {"/", 149},
    {":", 150},
    {";", 151},
    {"<", 68},
    {"<=", 70},
    {"<>", 72},
    {"=", 67},
    {">", 69},
    {">=", 71},
    {"ABS", 81},
    {"ACCESS", 152},
    {"AND", 73},
    {"APPEND", 153},
    {"AS", 154},
    {"ASC", 82},
    {"ATN", 83},
    {"BASE", 155},
    {"BIN", 138},
    {"BREAK", 156},
    {"CALL", 157},
    {"CDIR", 135},
    {"CHAIN", 51},
    {"CHDIR", 54},
    {"CHR", 121},
    {"CINT", 102},
    {"CLOSE", 36},
    {"CLS", 29},
    {"COLOR", 28},
    {"COMMON", 158},
    {"CONST", 159},
    {"CONTINUE", 21},
    {"COS", 84},
    {"CSRCOL", 103},
    {"CSRLIN", 104},
    {"CVD", 95},
    {"CVDM", 115},
    {"CVI", 93},
    {"CVL", 94},
    {"CVSM", 116},
    {"DATA", 41},
    {"DATE", 122},
    {"DEBUG", 160},
    {"DECR", 47},
    {"DEF", 161},
    {"DEFDBL", 162},
    {"DEFINT", 163},
    {"DEFSNG", 164},
    {"DEFSTR", 165},
    {"DIM", 166},
    {"DO", 22},
    {"DOUBLE", 66},
    {"ELSE", 167},
    {"ELSEIF", 168},
    {"END", 7},
    {"ENV", 129},
    {"EOF", 97},
    {"ERL", 107},
    {"ERR", 108},
    {"ERROR", 169},
    {"EVENT", 170},
    {"EXIT", 171},
    {"EXP", 96},
    {"EXTERNAL", 172},
    {"FIELD", 37},
    {"FOR", 12},
    {"FPOS", 173},
    {"FRE", 85},
    {"GET", 38},
    {"GOSUB", 9},
    {"GOTO", 8},
    {"HEX", 136},
    {"IF", 11},
    {"INCLUDE", 174},
    {"INCR", 46},
    {"INKEY", 131},
    {"INLINE", 52},
    {"INP", 117},
    {"INPUT", 25},
    {"INSTAT", 106},
    {"INSTR", 86},
    {"INT", 87},
    {"INTEGER", 64},
    {"KILL", 57},
    {"LBOUND", 113},
    {"LCASE", 130},
    {"LEFT", 119},
    {"LEN", 80},
    {"LET", 0},
    {"LINE", 26},
    {"LOC", 98},
    {"LOCAL", 31},
    {"LOCATE", 27},
    {"LOCK", 99},
    {"LOF", 101},
    {"LOG", 88},
    {"LOOP", 23},
    {"LPRINT", 4},
    {"LSET", 2},
    {"LTRIM", 127},
    {"MID", 43},
    {"MKD", 134},
    {"MKDIR", 55},
    {"MKDM", 139},
    {"MKI", 132},
    {"MKL", 133},
    {"MKSM", 140},
    {"MOD", 175},
    {"NEXT", 13},
    {"NOT", 75},
    {"OCT", 137},
    {"OFF", 176},
    {"ON", 44},
    {"OPEN", 34},
    {"OPTION", 177},
    {"OR", 74},
    {"OUT", 60},
    {"OUTPUT", 178},
    {"PEEK", 110},
    {"POKE", 59},
    {"PRINT", 3},
    {"PUT", 39},
    {"RANDOM", 179},
    {"RANDOMIZE", 62},
    {"RANGE", 180},
    {"READ", 42},
    {"REM", 63},
    {"REMARK", 63},
    {"RENAME", 181},
    {"RESET", 35},
    {"RESTORE", 40},
    {"RESUME", 45},
    {"RETURN", 10},
    {"RIGHT", 120},
    {"RMDIR", 56},
    {"RND", 89},
    {"RSET", 1},
    {"RTRIM", 126},
    {"RUN", 50},
    {"SEEK", 182},
    {"SEG", 58},
    {"SELECT", 183},
    {"SET", 24},
    {"SGN", 90},
    {"SHARED", 30},
    {"SHELL", 53},
    {"SHL", 77},
    {"SHR", 78},
    {"SIN", 91},
    {"SINGLE", 65},
    {"SPACE", 123},
    {"SPC", 184},
    {"SQR", 92},
    {"STATIC", 32},
    {"STEP", 185},
    {"STOP", 5},
    {"STR", 118},
    {"STRING", 124},
    {"SUB", 186},
    {"SWAP", 187},
    {"SYSTEM", 6},
    {"TAB", 188},
    {"TAN", 109},
    {"THEN", 189},
    {"TIME", 125},
    {"TIMER", 105},
    {"TIMES", 190},
    {"TO", 191},
    {"TRAP", 61},
    {"UBOUND", 114},
    {"UCASE", 128},
    {"UNLOCK", 100},
    {"UNTIL", 192},
    {"USER", 193},
    {"USING", 194},
    {"VAL", 79},
    {"VARPTR", 111},
    {"VARSEG", 112},
    {"WEND", 15},
    {"WHILE", 14},
    {"WINDOW", 49},
    {"WRITE", 48},
    {"XOR", 76},
    {"\\", 195},
    {"^", 196},
    {"_", 197},
};

namespace {

// Byte-wise unsigned comparison; a proper prefix sorts first.
int compare_word(const char* word, int length, const char* entry) {
  // The word is bounded by its length, not by a zero byte, because scan_token passes a single
  // character. DEF against DEFDBL gives -1, and DEFDBL against DEF gives 1.
  for (int i = 0; i < length; ++i) {
    unsigned a = uint8_t(word[i]), b = uint8_t(entry[i]);
    if (b == 0) return 1;
    if (a != b) return a < b ? -1 : 1;
  }
  return entry[length] == 0 ? 0 : -1;
}

bool is_letter(int c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

TokenCode keyword_lookup(const char* word, int length) {
  // Starts at the middle of the 194 words and moves by 49, 25, 13, 7, 4, 2, 1. The steps round up
  // so that no entry is skipped, and the clamps below hold p inside the table. A last pass with
  // step 0 compares the entry reached by the step of 1; after that the word is unknown.
  int p = 97, s = 97;
  for (;;) {
    if (s == 0) return -1;
    s = s == 1 ? 0 : (s + 1) / 2;
    int c = compare_word(word, length, kKeywordTable[p].spelling);
    if (c == 0) return kKeywordTable[p].token;
    p = c < 0 ? p - s : p + s;
    if (p < 1) p = 1;
    if (p > kKeywordCount) p = kKeywordCount;
  }
}

// The default types by first letter are set here and not in restart_line, so they last from line
// to line.
void Lexer::reset() {
  for (auto& t : def_types_) t = uint8_t(TYPE_SINGLE);
  restart_line();
}

void Lexer::restart_line() {
  pos_ = 0;
  token_start_ = 0;
  prev_token_start_ = 0;
  unget_char_count_ = 0;
  unget_token_count_ = 0;
  errors_.clear_token_positions();
}

bool Lexer::read_line() {
  if (!reader_.read_line()) return false;
  restart_line();
  return true;
}

int Lexer::next_char() {
  if (unget_char_count_ > 0) return unget_chars_[--unget_char_count_];
  if (pos_ < reader_.length()) return uint8_t(reader_.text()[pos_++]);
  return 0;
}

int Lexer::next_nonblank() {
  for (;;) {
    int c = next_char();
    if (c == ' ') continue;
    // Only reads through this method treat an underscore as a continuation; scan_identifier uses
    // next_char, so A_B stays one name.
    if (c != '_') return c;
    // A line continuation: the statement goes on at the start of the next
    // source line. With no line left the underscore is simply passed over.
    if (reader_.read_line()) {
      // restart_line would be too much here: it also drops pushed-back tokens and saved token
      // positions that the statement may still need.
      pos_ = 0;
      unget_char_count_ = 0;
    }
  }
}

void Lexer::push_back_char(int ch) {
  // The end of the text reads as 0 again without being put back.
  if (ch == 0 && unget_char_count_ == 0 && pos_ >= reader_.length()) return;
  if (unget_char_count_ >= kMaxUngetChars) {
    // Reported, and the character is lost; the compile goes on.
    errors_.report_message("Error--> Tried to unget more than two character.");
    return;
  }
  unget_chars_[unget_char_count_++] = ch;
}

// The buffer has to be emptied too: the character that ended the word REM was put back there and
// would otherwise be read before the end of the line.
void Lexer::truncate_line() {
  reader_.truncate(pos_);
  unget_char_count_ = 0;
}

void Lexer::push_back_token(TokenCode t) {
  if (unget_token_count_ >= kMaxUngetTokens) {
    errors_.report_message("Error--> Tried to unget more than two token.");
    errors_.raise(ERR_MEMORY_OVERFLOW);
  }
  // The token keeps its own start, while the current start falls back to the token before it.
  // ident_ and literal_ are not saved, so a pushed-back name or number holds good only until
  // another one is scanned.
  unget_tokens_[unget_token_count_++] = {t, token_start_};
  token_start_ = prev_token_start_;
}

TokenCode Lexer::next_token() {
  if (unget_token_count_ > 0) {
    const Pushed& p = unget_tokens_[--unget_token_count_];
    token_start_ = p.start;
    return p.token;
  }
  return scan_token();
}

TokenCode Lexer::scan_token() {
  prev_token_start_ = token_start_;
  // Characters waiting in the unget buffer were read from just before the
  // read position, so the token really starts that much earlier.
  token_start_ = pos_ - unget_char_count_;
  // Can go negative after a continuation: with 1E _ followed by a line starting with X, both X and
  // E are put back while pos_ is 1, which gives -1.
  if (token_start_ < 0) token_start_ = 0;
  int ch = next_nonblank();
  switch (ch) {
    case '=':
      return TOK_EQ;
    case '<': {
      // Read with next_char, so "< =" with a blank between is two tokens.
      int n = next_char();
      if (n == '=') return TOK_LE;
      if (n == '>') return TOK_NE;
      push_back_char(n);
      return TOK_LT;
    }
    case '>': {
      int n = next_char();
      if (n == '=') return TOK_GE;
      push_back_char(n);
      return TOK_GT;
    }
    case 0:
      return TOK_EOS;
    case '&':
      scan_radix_literal();
      return TOK_NUMBER;
    default:
      break;
  }
  if (is_digit(ch) || ch == '.') {
    push_back_char(ch);
    scan_decimal_literal();
    return TOK_NUMBER;
  }
  if (!is_letter(ch) && ch != '@') {
    char one = char(ch);
    // A character without a table entry is not an error here; it comes out as TOK_CHAR plus its
    // value.
    TokenCode t = keyword_lookup(&one, 1);
    if (t == TOK_REM) {
      truncate_line();
      return TOK_EOS;
    }
    return t >= 0 ? t : TokenCode(TOK_CHAR + ch);
  }
  return scan_identifier(ch);
}

// Characters past kMaxNameLength are read but dropped, so longer names that agree up to there are
// the same name. The keyword test comes before the suffix test: LEFT$ returns the LEFT token and
// leaves the $ to be read next.
TokenCode Lexer::scan_identifier(int first) {
  CurrentIdent& id = ident_;
  int len = 0;
  id.name[len++] = char(first);
  for (;;) {
    int c = next_char();
    if (is_letter(c) || is_digit(c) || c == '.' || c == '_') {
      if (len < kMaxNameLength) id.name[len++] = char(c);
      continue;
    }
    push_back_char(c);
    break;
  }
  id.name[len] = 0;
  TokenCode kw = keyword_lookup(id.name, len);
  if (kw >= 0) {
    if (kw == TOK_REM) {
      truncate_line();
      return TOK_EOS;
    }
    if (kw == TOK_EXIT || kw == TOK_END) {
      // EXIT FOR, END IF and the like become one token, which needs a look at the next word. That
      // read moves token_start_, so the start of the first word is kept for the result.
      int start = token_start_;
      TokenCode n = next_token();
      TokenCode compound = -1;
      if (kw == TOK_EXIT) {
        if (n == TOK_FOR) compound = TOK_EXIT_FOR;
        else if (n == TOK_WHILE) compound = TOK_EXIT_WHILE;
        else if (n == TOK_DO) compound = TOK_EXIT_DO;
        else if (n == TOK_DEF) compound = TOK_EXIT_DEF;
        else if (n == TOK_SUB) compound = TOK_EXIT_SUB;
      } else {
        if (n == TOK_IF) compound = TOK_END_IF;
        else if (n == TOK_DEF) compound = TOK_END_DEF;
        else if (n == TOK_SELECT) compound = TOK_END_SELECT;
        else if (n == TOK_SUB) compound = TOK_END_SUB;
      }
      if (compound >= 0) {
        token_start_ = start;
        return compound;
      }
      // A comment after END or EXIT has already been cut off; the end of
      // the statement it left behind is met again on the next read.
      if (n != TOK_EOS) {
        // push_back_token falls back to this value, so afterwards the current start is that of END
        // or EXIT again, while the pushed token keeps its own.
        prev_token_start_ = start;
        push_back_token(n);
      } else {
        token_start_ = start;
      }
      return kw;
    }
    return kw;
  }
  id.length = uint8_t(len);
  id.found_bare = 0;
  // Blanks are skipped, so "A $" is the same as A$.
  int c = next_nonblank();
  switch (c) {
    case '!': id.type = uint8_t(TYPE_SINGLE); id.bare = 0; return TOK_IDENT;
    case '#': id.type = uint8_t(TYPE_DOUBLE); id.bare = 0; return TOK_IDENT;
    case '$': id.type = uint8_t(TYPE_STRING); id.bare = 0; return TOK_IDENT;
    case '%': id.type = uint8_t(TYPE_INTEGER); id.bare = 0; return TOK_IDENT;
    default: break;
  }
  push_back_char(c);
  id.bare = 1;
  // A bare name takes the type of a symbol already known by that name, and only then the default
  // of its first letter. A name starting with @ uses the slot of A.
  if (const SymbolRecord* s = symbols_.find_bare(id.name, len)) {
    id.type = uint8_t(s->type & 0xFF);
    id.found_bare = 1;
  } else {
    id.type = def_types_[is_letter(first) ? first - 'A' : 0];
  }
  return TOK_IDENT;
}

void Lexer::add_number_char(int ch) {
  if (number_text_len_ < kMaxLiteral) {
    number_text_[number_text_len_++] = char(ch);
  } else {
    number_overlong_ = true;
  }
}

void Lexer::scan_radix_literal() {
  number_text_len_ = 0;
  number_overlong_ = false;
  add_number_char('&');
  int sel = next_nonblank();
  // A plain & means octal, and the character after it is then put back as the first digit: &17 is
  // 1 * 8 + 7 = 15, &HFF is 255 and &B101 is 5. A digit too large for the radix ends the number.
  // The value is kept in 16 bits.
  int radix = 8;
  if (sel == 'H' || sel == 'h') radix = 16;
  else if (sel == 'O' || sel == 'o') radix = 8;
  else if (sel == 'B' || sel == 'b') radix = 2;
  else push_back_char(sel);
  if (radix != 8 || sel == 'O' || sel == 'o') add_number_char(sel);
  uint16_t v = 0;
  for (;;) {
    int c = next_char();
    int d = -1;
    if (is_digit(c)) d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0 || d >= radix) {
      push_back_char(c);
      break;
    }
    add_number_char(c);
    v = uint16_t(v * radix + d);
  }
  number_text_[number_text_len_] = 0;
  literal_.value = double(v);
  literal_.is_floating = false;
}

void Lexer::scan_decimal_literal() {
  number_text_len_ = 0;
  number_overlong_ = false;
  bool floating = false;
  int c = next_nonblank();
  // Blanks between digits are skipped, so "1 000" reads as 1000.
  while (is_digit(c)) {
    add_number_char(c);
    c = next_nonblank();
  }
  if (c == '.') {
    floating = true;
    add_number_char(c);
    c = next_nonblank();
    while (is_digit(c)) {
      add_number_char(c);
      c = next_nonblank();
    }
  }
  bool exponent_backed_out = false;
  if (c == 'E' || c == 'e') {
    int d = next_nonblank();
    if (d == '+' || d == '-' || is_digit(d)) {
      floating = true;
      add_number_char('E');
      add_number_char(d);
      c = next_nonblank();
      while (is_digit(c)) {
        add_number_char(c);
        c = next_nonblank();
      }
    } else {
      // No exponent after all, as in "1 ELSE". The characters go back in reverse order, so that E
      // is read before L and the keyword is found.
      push_back_char(d);
      push_back_char('E');
      exponent_backed_out = true;
    }
  }
  // A # or ! after the number is consumed. When an E was backed out it is already in the buffer,
  // and putting c back would double it.
  if (!exponent_backed_out && c != '#' && c != '!') push_back_char(c);
  number_text_[number_text_len_] = 0;
  if (number_overlong_) errors_.raise(ERR_BAD_NUMBER_CONSTANT);
  double v = std::strtod(number_text_, nullptr);
  if (std::isinf(v)) errors_.raise(ERR_BAD_NUMBER_CONSTANT);  // beyond the largest double
  // Whole numbers beyond the 16-bit range become floating: 32767 stays an integer, 32768 does not.
  // A minus sign is a token of its own and is not part of v.
  if (v > 32767.0 || v < -32768.0) floating = true;
  literal_.value = v;
  literal_.is_floating = floating;
}

}  // namespace kvn
