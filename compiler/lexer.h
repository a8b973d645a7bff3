// Pull-style lexer over the normalised line of the SourceReader. There is
// no token list: statement compilers take one token at a time and may push
// back up to three tokens and two characters. The keyword table is one
// sorted table searched by halving, punctuation included.
#pragma once
#include <cstdint>

#include "compiler/source_reader.h"
#include "codegen/types.h"

namespace kvn {

// A forward declaration of this class and the next is enough here, because the Lexer holds both
// only by reference.
class ErrorList;
class SymbolTable;

using TokenCode = int16_t;

// Lies below the keyword codes. It is also the value keyword_lookup returns for a word that is no
// keyword, so a caller has to test for a miss before using that result as a token.
constexpr TokenCode TOK_EOS = -1;
constexpr TokenCode TOK_LET = 0;
constexpr TokenCode TOK_RSET = 1;
constexpr TokenCode TOK_LSET = 2;
constexpr TokenCode TOK_PRINT = 3;
constexpr TokenCode TOK_LPRINT = 4;
constexpr TokenCode TOK_STOP = 5;
constexpr TokenCode TOK_SYSTEM = 6;
constexpr TokenCode TOK_END = 7;
constexpr TokenCode TOK_GOTO = 8;
constexpr TokenCode TOK_GOSUB = 9;
constexpr TokenCode TOK_RETURN = 10;
constexpr TokenCode TOK_IF = 11;
constexpr TokenCode TOK_FOR = 12;
constexpr TokenCode TOK_NEXT = 13;
constexpr TokenCode TOK_WHILE = 14;
constexpr TokenCode TOK_WEND = 15;
constexpr TokenCode TOK_EXIT_WHILE = 16;
constexpr TokenCode TOK_EXIT_DO = 17;
// EXIT DEF and EXIT SUB each have one code for the whole two-word form.
// install_procedure_statements registers both for the same statement compiler.
constexpr TokenCode TOK_EXIT_DEF = 18;
constexpr TokenCode TOK_EXIT_SUB = 19;
constexpr TokenCode TOK_EXIT_FOR = 20;
constexpr TokenCode TOK_CONTINUE = 21;
constexpr TokenCode TOK_DO = 22;
constexpr TokenCode TOK_LOOP = 23;
constexpr TokenCode TOK_SET = 24;
constexpr TokenCode TOK_INPUT = 25;
constexpr TokenCode TOK_LINE = 26;
constexpr TokenCode TOK_LOCATE = 27;
constexpr TokenCode TOK_COLOR = 28;
constexpr TokenCode TOK_CLS = 29;
constexpr TokenCode TOK_SHARED = 30;
constexpr TokenCode TOK_LOCAL = 31;
constexpr TokenCode TOK_STATIC = 32;
// When the line loop of a body returns, compile_definition compares the last statement with this
// code or TOK_END_SUB to learn whether the body was closed by its own kind of end.
constexpr TokenCode TOK_END_DEF = 33;
constexpr TokenCode TOK_OPEN = 34;
constexpr TokenCode TOK_RESET = 35;
constexpr TokenCode TOK_CLOSE = 36;
constexpr TokenCode TOK_FIELD = 37;
constexpr TokenCode TOK_GET = 38;
constexpr TokenCode TOK_PUT = 39;
constexpr TokenCode TOK_RESTORE = 40;
constexpr TokenCode TOK_DATA = 41;
constexpr TokenCode TOK_READ = 42;
constexpr TokenCode TOK_MID = 43;
constexpr TokenCode TOK_ON = 44;
constexpr TokenCode TOK_RESUME = 45;
constexpr TokenCode TOK_INCR = 46;
constexpr TokenCode TOK_DECR = 47;
constexpr TokenCode TOK_WRITE = 48;
constexpr TokenCode TOK_WINDOW = 49;
constexpr TokenCode TOK_RUN = 50;
constexpr TokenCode TOK_CHAIN = 51;
constexpr TokenCode TOK_INLINE = 52;
constexpr TokenCode TOK_SHELL = 53;
constexpr TokenCode TOK_CHDIR = 54;
constexpr TokenCode TOK_MKDIR = 55;
constexpr TokenCode TOK_RMDIR = 56;
constexpr TokenCode TOK_KILL = 57;
constexpr TokenCode TOK_SEG = 58;
constexpr TokenCode TOK_POKE = 59;
constexpr TokenCode TOK_OUT = 60;
constexpr TokenCode TOK_TRAP = 61;
constexpr TokenCode TOK_RANDOMIZE = 62;
constexpr TokenCode TOK_REM = 63;
constexpr TokenCode TOK_INTEGER = 64;
constexpr TokenCode TOK_SINGLE = 65;
constexpr TokenCode TOK_DOUBLE = 66;
constexpr TokenCode TOK_EQ = 67;
// Not only a comparison: INLINE takes < before an operand as "one byte" and > as "one word". A
// plain 65 is emitted as one byte because it fits in 255, while >65 is emitted as two.
constexpr TokenCode TOK_LT = 68;
constexpr TokenCode TOK_GT = 69;
constexpr TokenCode TOK_LE = 70;
constexpr TokenCode TOK_GE = 71;
constexpr TokenCode TOK_NE = 72;
constexpr TokenCode TOK_AND = 73;
constexpr TokenCode TOK_OR = 74;
constexpr TokenCode TOK_NOT = 75;
constexpr TokenCode TOK_XOR = 76;
constexpr TokenCode TOK_SHL = 77;
constexpr TokenCode TOK_SHR = 78;
constexpr TokenCode TOK_VAL = 79;
constexpr TokenCode TOK_LEN = 80;
constexpr TokenCode TOK_ABS = 81;
constexpr TokenCode TOK_ASC = 82;
constexpr TokenCode TOK_ATN = 83;
constexpr TokenCode TOK_COS = 84;
constexpr TokenCode TOK_FRE = 85;
constexpr TokenCode TOK_INSTR = 86;
constexpr TokenCode TOK_INT = 87;
constexpr TokenCode TOK_LOG = 88;
constexpr TokenCode TOK_RND = 89;
constexpr TokenCode TOK_SGN = 90;
constexpr TokenCode TOK_SIN = 91;
constexpr TokenCode TOK_SQR = 92;
constexpr TokenCode TOK_CVI = 93;
constexpr TokenCode TOK_CVL = 94;
constexpr TokenCode TOK_CVD = 95;
constexpr TokenCode TOK_EXP = 96;
constexpr TokenCode TOK_EOF = 97;
constexpr TokenCode TOK_LOC = 98;
constexpr TokenCode TOK_LOCK = 99;
constexpr TokenCode TOK_UNLOCK = 100;
constexpr TokenCode TOK_LOF = 101;
constexpr TokenCode TOK_CINT = 102;
constexpr TokenCode TOK_CSRCOL = 103;
constexpr TokenCode TOK_CSRLIN = 104;
constexpr TokenCode TOK_TIMER = 105;
constexpr TokenCode TOK_INSTAT = 106;
constexpr TokenCode TOK_ERL = 107;
constexpr TokenCode TOK_ERR = 108;
constexpr TokenCode TOK_TAN = 109;
constexpr TokenCode TOK_PEEK = 110;
constexpr TokenCode TOK_VARPTR = 111;
constexpr TokenCode TOK_VARSEG = 112;
constexpr TokenCode TOK_LBOUND = 113;
constexpr TokenCode TOK_UBOUND = 114;
constexpr TokenCode TOK_CVDM = 115;
constexpr TokenCode TOK_CVSM = 116;
constexpr TokenCode TOK_INP = 117;
constexpr TokenCode TOK_STR = 118;
constexpr TokenCode TOK_LEFT = 119;
constexpr TokenCode TOK_RIGHT = 120;
constexpr TokenCode TOK_CHR = 121;
constexpr TokenCode TOK_DATE = 122;
constexpr TokenCode TOK_SPACE = 123;
constexpr TokenCode TOK_STRING = 124;
constexpr TokenCode TOK_TIME = 125;
constexpr TokenCode TOK_RTRIM = 126;
constexpr TokenCode TOK_LTRIM = 127;
constexpr TokenCode TOK_UCASE = 128;
constexpr TokenCode TOK_ENV = 129;
constexpr TokenCode TOK_LCASE = 130;
constexpr TokenCode TOK_INKEY = 131;
constexpr TokenCode TOK_MKI = 132;
constexpr TokenCode TOK_MKL = 133;
constexpr TokenCode TOK_MKD = 134;
constexpr TokenCode TOK_CDIR = 135;
constexpr TokenCode TOK_HEX = 136;
constexpr TokenCode TOK_OCT = 137;
constexpr TokenCode TOK_BIN = 138;
constexpr TokenCode TOK_MKDM = 139;
constexpr TokenCode TOK_MKSM = 140;
// Stands for the opening quote alone, not for a whole string. EXTERNAL and INLINE wait for this
// code and then fetch the characters through read_quoted_name.
constexpr TokenCode TOK_QUOTE = 141;
constexpr TokenCode TOK_HASH = 142;
constexpr TokenCode TOK_LPAREN = 143;
constexpr TokenCode TOK_RPAREN = 144;
constexpr TokenCode TOK_STAR = 145;
constexpr TokenCode TOK_PLUS = 146;
constexpr TokenCode TOK_COMMA = 147;
constexpr TokenCode TOK_MINUS = 148;
constexpr TokenCode TOK_SLASH = 149;
constexpr TokenCode TOK_COLON = 150;
constexpr TokenCode TOK_SEMICOLON = 151;
constexpr TokenCode TOK_ACCESS = 152;
constexpr TokenCode TOK_APPEND = 153;
constexpr TokenCode TOK_AS = 154;
constexpr TokenCode TOK_BASE = 155;
constexpr TokenCode TOK_BREAK = 156;
constexpr TokenCode TOK_CALL = 157;
constexpr TokenCode TOK_COMMON = 158;
constexpr TokenCode TOK_CONST = 159;
constexpr TokenCode TOK_DEBUG = 160;
// DEF and SUB share compile_procedure_gate, which tells them apart by testing for TOK_SUB.
// finish_definition stores TOK_DEF as the last statement for both kinds.
constexpr TokenCode TOK_DEF = 161;
constexpr TokenCode TOK_DEFDBL = 162;
constexpr TokenCode TOK_DEFINT = 163;
constexpr TokenCode TOK_DEFSNG = 164;
constexpr TokenCode TOK_DEFSTR = 165;
constexpr TokenCode TOK_DIM = 166;
constexpr TokenCode TOK_ELSE = 167;
constexpr TokenCode TOK_ELSEIF = 168;
constexpr TokenCode TOK_ERROR = 169;
constexpr TokenCode TOK_EVENT = 170;
constexpr TokenCode TOK_EXIT = 171;
constexpr TokenCode TOK_EXTERNAL = 172;
constexpr TokenCode TOK_FPOS = 173;
constexpr TokenCode TOK_INCLUDE = 174;
constexpr TokenCode TOK_MOD = 175;
constexpr TokenCode TOK_OFF = 176;
constexpr TokenCode TOK_OPTION = 177;
constexpr TokenCode TOK_OUTPUT = 178;
constexpr TokenCode TOK_RANDOM = 179;
constexpr TokenCode TOK_RANGE = 180;
constexpr TokenCode TOK_RENAME = 181;
constexpr TokenCode TOK_SEEK = 182;
constexpr TokenCode TOK_SELECT = 183;
constexpr TokenCode TOK_SPC = 184;
constexpr TokenCode TOK_STEP = 185;
constexpr TokenCode TOK_SUB = 186;
constexpr TokenCode TOK_SWAP = 187;
constexpr TokenCode TOK_TAB = 188;
constexpr TokenCode TOK_THEN = 189;
constexpr TokenCode TOK_TIMES = 190;
constexpr TokenCode TOK_TO = 191;
constexpr TokenCode TOK_UNTIL = 192;
constexpr TokenCode TOK_USER = 193;
constexpr TokenCode TOK_USING = 194;
constexpr TokenCode TOK_BACKSLASH = 195;
constexpr TokenCode TOK_CARET = 196;
constexpr TokenCode TOK_UNDERSCORE = 197;
constexpr TokenCode TOK_END_SUB = 198;
constexpr TokenCode TOK_END_SELECT = 199;
constexpr TokenCode TOK_END_IF = 200;
// Equals TOK_CHAR plus character 0. The two cannot be confused on a line the reader has
// normalised, since normalising lets no zero byte through.
constexpr TokenCode TOK_IDENT = 256;
constexpr TokenCode TOK_CHAR = 256;  // TOK_CHAR + ch for any other character
// '$' is 36 in ASCII, so this is 292.
constexpr TokenCode TOK_DOLLAR = TOK_CHAR + '$';
// One above the highest code a single byte can give, 256 + 255 = 511, so a number never looks like
// a character token.
constexpr TokenCode TOK_NUMBER = 512;

// Must agree with the number of entries after the unused one. Keyword codes run from 0 to 200,
// more than there are entries, so a token code cannot serve as a table index; each entry carries
// its own code.
constexpr int kKeywordCount = 194;
struct Keyword {
  const char* spelling;
  TokenCode token;
};
// Entries 1..194 (index 0 unused), sorted by the bytes of the spellings.
extern const Keyword kKeywordTable[kKeywordCount + 1];
// Binary search of the table; -1 when the word is no keyword.
TokenCode keyword_lookup(const char* word, int length);

// The identifier just scanned, laid out like the key part of a symbol
// record so that it can be used directly for lookups.
struct CurrentIdent {
  char name[34] = {};
  uint8_t length = 0;
  uint8_t type = 0;        // TYPE_INTEGER, TYPE_DOUBLE, TYPE_STRING, TYPE_SINGLE
  // For a bare name read_parameter looks for an existing bare symbol as well as an exact match
  // before it refuses a duplicate. compile_definition forces this to 1 in its copy of a SUB name.
  uint8_t bare = 0;        // 1: no type suffix was written
  uint8_t found_bare = 0;  // type came from an existing bare-declared symbol
};

// Whole numbers are held as a double too, which keeps any 32-bit integer exact. The flag therefore
// matters to callers: read_parameter refuses a floating literal as a dimension count even when its
// value is in range.
struct LiteralValue {
  double value = 0;
  bool is_floating = false;
};

// One token's worth of state: the members below describe the latest scan, not a history. Positions
// are indexes into the reader's current text, so whoever replaces that text must also rewind the
// lexer, through read_line or restart_line, or old positions and pushed-back tokens would be
// applied to the new line.
class Lexer {
 public:
  static constexpr int kMaxUngetTokens = 3;
  static constexpr int kMaxUngetChars = 2;
  // Sizes number_text_, which gets three bytes more, 36 in all.
  static constexpr int kMaxLiteral = 33;

  // The three objects are kept by reference and must outlive the lexer. Nothing is read during
  // construction.
  Lexer(SourceReader& reader, ErrorList& errors, SymbolTable& symbols)
      : reader_(reader), errors_(errors), symbols_(symbols) {}

  // Start of a compile: DefTypeTable all single, unget buffers empty.
  void reset();
  // Reads the next source line; false at the end of the source. Empties the
  // unget buffers and rewinds the read and token-start positions.
  bool read_line();
  // Rewinds onto the text currently in the reader (debugger entry, tests).
  void restart_line();

  int next_char();
  // Outside strings a blank is always ' ' on a line that went through normalising, which turns
  // tabs, form feeds and carriage returns into it. Text placed with SourceReader::set_text skips
  // that step.
  int next_nonblank();
  void push_back_char(int ch);
  void truncate_line();

  TokenCode next_token();
  void push_back_token(TokenCode t);
  // Next token without taking it.
  TokenCode peek_token() {
    // Leaves the number of pushed-back tokens as it was, but a peek that has to scan an identifier
    // or a number replaces ident() or literal(). Copy those first if the current token's values
    // are still needed.
    TokenCode t = next_token();
    push_back_token(t);
    return t;
  }

  // Column of the current token start (0-based in the normalised text).
  int token_column() const { return token_start_; }
  // Moves only the place where an error is reported, not the read position. compile_definition
  // sets 0 when the source ends inside a body, so that the error stands at the start of the last
  // line.
  void set_token_column(int c) { token_start_ = c; }
  int read_position() const { return pos_; }

  // Refers to the single record that later scans reuse. read_parameter copies it before reading
  // on, because it needs the name's bare flag after further tokens.
  const CurrentIdent& ident() const { return ident_; }
  CurrentIdent& ident() { return ident_; }
  const LiteralValue& literal() const { return literal_; }
  // For TOK_NUMBER used as a label: the digits exactly as written.
  const char* number_text() const { return number_text_; }
  // The text is kept beside the value because labels such as 010 and 10 differ in digits but not
  // in value.
  int number_text_length() const { return number_text_len_; }

  // The index must be 0 to 25, one for each letter; neither this nor the setter checks it.
  uint8_t def_type(int letter_index) const { return def_types_[letter_index]; }
  void set_def_type(int letter_index, uint8_t type) { def_types_[letter_index] = type; }
  // Gives direct write access to all 26 entries.
  uint8_t* def_type_table() { return def_types_; }

  SourceReader& reader() { return reader_; }

 private:
  TokenCode scan_token();
  void scan_radix_literal();
  void scan_decimal_literal();
  TokenCode scan_identifier(int first);
  void add_number_char(int ch);

  SourceReader& reader_;
  ErrorList& errors_;
  SymbolTable& symbols_;

  int pos_ = 0;
  int token_start_ = 0;
  int prev_token_start_ = 0;
  int unget_chars_[kMaxUngetChars] = {};
  int unget_char_count_ = 0;
  // Holds the code and its column but no name or value. After two identifiers are read and both
  // pushed back, ident() still describes the second one, so a caller that backs up that far must
  // have saved the first.
  struct Pushed {
    TokenCode token;
    int start;
  };
  Pushed unget_tokens_[kMaxUngetTokens] = {};
  int unget_token_count_ = 0;

  CurrentIdent ident_;
  LiteralValue literal_;
  char number_text_[kMaxLiteral + 3] = {};
  int number_text_len_ = 0;
  bool number_overlong_ = false;
  // Zero from construction until reset() fills in the default type.
  uint8_t def_types_[26] = {};
};

}  // namespace kvn
