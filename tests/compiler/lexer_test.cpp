/*
 * Feeds short source texts through the line reader and the lexer and checks the normalised text,
 * the token codes, the literal and identifier details and the recorded errors. A LexFixture owns
 * one text together with the objects built over it, so a case with its own fixture starts from
 * fresh state. A line has to be read before its tokens are taken; next_token then advances through
 * it until TOK_EOS, and literal() or ident() is read right after the token it describes. The
 * keyword table and the error list are also tested on their own, without a fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "compiler/errors.h"
#include "compiler/lexer.h"
#include "compiler/symbols.h"

namespace kvn {
namespace {

// The lexer with just what it needs: a text, a reader, errors and a symbol
// table over a small work area.
struct LexFixture {
  explicit LexFixture(const std::string& source)
      : text_(source), src(text_.data(), text_.size()), reader(src), code(memory),
        tables(errors, code), symbols(errors, tables), lexer(reader, errors, symbols) {
    // The error list is constructed before the lexer, so it can only be given the lexer here, once
    // both exist.
    errors.attach(lexer);
    code.reset(0x10000, 0x20000);
    tables.reset(0x20000);
    symbols.reset();
    reader.reset();
    lexer.reset();
  }

  // Needs a line already read. The closing TOK_EOS is part of the result, so the expected lists
  // must end with it too.
  std::vector<TokenCode> tokens_of_line() {
    std::vector<TokenCode> out;
    for (;;) {
      TokenCode t = lexer.next_token();
      out.push_back(t);
      if (t == TOK_EOS) return out;
    }
  }

  // Members are initialised in the order declared here, whatever the constructor's list says.
  // text_ must stay ahead of src, which is built from its data pointer and size.
  std::string text_;
  Memory memory;
  MemorySourceText src;
  SourceReader reader;
  ErrorList errors;
  CodeBuffer code;
  TableArea tables;
  SymbolTable symbols;
  Lexer lexer;
};

TEST(KeywordTable, EverySpellingIsFoundBySearch) {
  // Entries are numbered from 1 to kKeywordCount inclusive.
  for (int i = 1; i <= kKeywordCount; ++i) {
    const Keyword& k = kKeywordTable[i];
    EXPECT_EQ(keyword_lookup(k.spelling, int(std::strlen(k.spelling))), k.token) << k.spelling;
    // Strictly ascending order also rules out duplicate spellings. Entry 1 has no predecessor to
    // compare with.
    if (i > 1) {
      EXPECT_LT(std::string(kKeywordTable[i - 1].spelling), std::string(k.spelling));
    }
  }
  // A keyword with a letter added must miss, as must names near either end of the alphabet; a miss
  // gives -1.
  EXPECT_EQ(keyword_lookup("PRINTX", 6), -1);
  EXPECT_EQ(keyword_lookup("A", 1), -1);
  EXPECT_EQ(keyword_lookup("ZZZZ", 4), -1);
}

TEST(SourceReader, NormalisesOutsideStrings) {
  struct Case {
    const char* raw;
    const char* normalised;
  } cases[] = {
      {"print x", "PRINT X"},
      {"a$ = \"lower Case\"", "A$ = \"lower Case\""},
      {"x\t=\t1", "X = 1"},
      {"p \"ab\tcd\" : print 2", "P \"ab\""},  // a tab ends the string and the line
      {"p \"open", "P \"open\""},
      {"a\x01\xC4\xFF=1", "A=1"},
  };
  for (const Case& c : cases) {
    LexFixture f(c.raw);
    ASSERT_TRUE(f.reader.read_line());
    EXPECT_STREQ(f.reader.text(), c.normalised) << c.raw;
  }
}

// Two-word forms such as EXIT FOR and END IF come back as one token, but EXIT IF stays two. REMARK
// starts a comment while REMX is a name. Quotes are tokens of their own, and the text between them
// is tokenised like the rest.
TEST(Lexer, TokenSequences) {
  struct Case {
    const char* line;
    std::vector<TokenCode> tokens;
  } cases[] = {
      {"LEFT$(A$, 2)", {TOK_LEFT, TOK_DOLLAR, TOK_LPAREN, TOK_IDENT, TOK_COMMA, TOK_NUMBER, TOK_RPAREN, TOK_EOS}},
      {"a<=b<>c>=d<e>f", {TOK_IDENT, TOK_LE, TOK_IDENT, TOK_NE, TOK_IDENT, TOK_GE, TOK_IDENT, TOK_LT, TOK_IDENT,
                          TOK_GT, TOK_IDENT, TOK_EOS}},
      {"EXIT IF", {TOK_EXIT, TOK_IF, TOK_EOS}},
      {"EXIT FOR: EXIT DO: EXIT WHILE: EXIT SUB: EXIT DEF",
       {TOK_EXIT_FOR, TOK_COLON, TOK_EXIT_DO, TOK_COLON, TOK_EXIT_WHILE, TOK_COLON, TOK_EXIT_SUB, TOK_COLON,
        TOK_EXIT_DEF, TOK_EOS}},
      {"END IF:END SUB:END DEF:END SELECT:END", {TOK_END_IF, TOK_COLON, TOK_END_SUB, TOK_COLON, TOK_END_DEF,
                                                 TOK_COLON, TOK_END_SELECT, TOK_COLON, TOK_END, TOK_EOS}},
      {"X = 1 ' comment", {TOK_IDENT, TOK_EQ, TOK_NUMBER, TOK_EOS}},
      {"REM anything : PRINT", {TOK_EOS}},
      {"REMARK x", {TOK_EOS}},
      {"REMX = 1", {TOK_IDENT, TOK_EQ, TOK_NUMBER, TOK_EOS}},
      {"? ~", {TokenCode(TOK_CHAR + '?'), TokenCode(TOK_CHAR + '~'), TOK_EOS}},
      {"A_B.C", {TOK_IDENT, TOK_EOS}},
      {"PRINT \"X\"", {TOK_PRINT, TOK_QUOTE, TOK_IDENT, TOK_QUOTE, TOK_EOS}},
  };
  for (const Case& c : cases) {
    LexFixture f(c.line);
    ASSERT_TRUE(f.lexer.read_line());
    EXPECT_EQ(f.tokens_of_line(), c.tokens) << c.line;
  }
}

// Spaces between digits are passed over, so "1 2" is 12. An E without digits is left for the next
// token. Decimal 32767 is still an integer and 32768 is floating, yet &HFFFF stays an integer. A #
// suffix is consumed with the literal, a % is not.
TEST(Lexer, NumericLiterals) {
  struct Case {
    const char* text;
    double value;
    bool floating;
    TokenCode next;  // token after the literal
  } cases[] = {
      {"1 2", 12, false, TOK_EOS},
      {"1E", 1, false, TOK_IDENT},
      {"1E3", 1000, true, TOK_EOS},
      {"2.5E-1", 0.25, true, TOK_EOS},
      {"&HFFFF", 65535, false, TOK_EOS},
      {"&17", 15, false, TOK_EOS},
      {"&O17", 15, false, TOK_EOS},
      {"&B101", 5, false, TOK_EOS},
      {"32767", 32767, false, TOK_EOS},
      {"32768", 32768, true, TOK_EOS},
      {"3.0", 3, true, TOK_EOS},
      {"7#", 7, false, TOK_EOS},
      {"7%", 7, false, TokenCode(TOK_CHAR + '%')},
      {".5", 0.5, true, TOK_EOS},
  };
  for (const Case& c : cases) {
    LexFixture f(c.text);
    ASSERT_TRUE(f.lexer.read_line());
    ASSERT_EQ(f.lexer.next_token(), TOK_NUMBER) << c.text;
    EXPECT_DOUBLE_EQ(f.lexer.literal().value, c.value) << c.text;
    EXPECT_EQ(f.lexer.literal().is_floating, c.floating) << c.text;
    EXPECT_EQ(f.lexer.next_token(), c.next) << c.text;
  }
}

// A literal too long to hold, or beyond the largest double (which would be
// an infinity no computation can make), is no number.
TEST(Lexer, OverlongOrOverflowingLiteralIsAnError) {
  for (const std::string& text : {std::string(40, '1'), std::string("1E400"), std::string("2E308#")}) {
    LexFixture f(text);
    ASSERT_TRUE(f.lexer.read_line());
    // The error is recorded before the exception leaves next_token, so it can still be read from
    // the list afterwards.
    EXPECT_THROW(f.lexer.next_token(), CompileErrorExit) << text;
    EXPECT_EQ(f.errors.at(0).number, 43) << text;
  }
  LexFixture small("1E-400 1.7976931348623157E308");
  ASSERT_TRUE(small.lexer.read_line());
  EXPECT_EQ(small.lexer.next_token(), TOK_NUMBER);
  // Underflow is no error: the literal simply becomes 0.0.
  EXPECT_EQ(small.lexer.literal().value, 0.0);
  EXPECT_EQ(small.lexer.next_token(), TOK_NUMBER);
  EXPECT_EQ(small.errors.count(), 0);
}

TEST(Lexer, IdentifierTypesAndBareLookup) {
  LexFixture f("X% X! X# X$ X Y ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890ABCD");
  ASSERT_TRUE(f.lexer.read_line());
  uint8_t want[] = {TYPE_INTEGER, TYPE_SINGLE, TYPE_DOUBLE, TYPE_STRING};
  for (uint8_t w : want) {
    ASSERT_EQ(f.lexer.next_token(), TOK_IDENT);
    EXPECT_EQ(f.lexer.ident().type, w);
    EXPECT_EQ(f.lexer.ident().bare, 0);
  }
  // Tokens are made on demand, so this default reaches the bare X still unread on the line. The
  // index counts letters from A = 0, so X is 23.
  f.lexer.set_def_type('X' - 'A', TYPE_INTEGER);
  ASSERT_EQ(f.lexer.next_token(), TOK_IDENT);
  EXPECT_EQ(f.lexer.ident().type, TYPE_INTEGER);
  EXPECT_EQ(f.lexer.ident().bare, 1);
  // A bare name takes the type of an earlier bare declaration of that name.
  CurrentIdent y;
  std::strcpy(y.name, "Y");
  y.length = 1;
  y.type = TYPE_STRING;
  y.bare = 1;
  f.symbols.create(y);
  ASSERT_EQ(f.lexer.next_token(), TOK_IDENT);
  EXPECT_EQ(f.lexer.ident().type, TYPE_STRING);
  EXPECT_EQ(f.lexer.ident().found_bare, 1);
  ASSERT_EQ(f.lexer.next_token(), TOK_IDENT);
  // The name has 26 + 10 + 4 = 40 characters and is cut to 31.
  EXPECT_EQ(f.lexer.ident().length, 31);
}

TEST(Lexer, ContinuationJoinsLines) {
  LexFixture f("X = 1 _\n+ 2\n");
  ASSERT_TRUE(f.lexer.read_line());
  EXPECT_EQ(f.tokens_of_line(), (std::vector<TokenCode>{TOK_IDENT, TOK_EQ, TOK_NUMBER, TOK_PLUS, TOK_NUMBER, TOK_EOS}));
  // One read_line call was made, but the continuation consumed the second line as well, which
  // leaves the counter at 3.
  EXPECT_EQ(f.reader.line_counter(), 3);
  // With no line left the underscore is simply passed over.
  LexFixture g("X _");
  ASSERT_TRUE(g.lexer.read_line());
  EXPECT_EQ(g.tokens_of_line(), (std::vector<TokenCode>{TOK_IDENT, TOK_EOS}));
}

TEST(Lexer, PushBackRestoresColumnsAndOverflowIsFatal) {
  LexFixture f("A = B");
  ASSERT_TRUE(f.lexer.read_line());
  f.lexer.next_token();
  f.lexer.next_token();
  EXPECT_EQ(f.lexer.token_column(), 2);
  f.lexer.push_back_token(TOK_EQ);
  // Pushing back also restores the previous token's column: A is at 0 and = at 2, so the column
  // returns to 0 and is 2 again after the re-read.
  EXPECT_EQ(f.lexer.token_column(), 0);
  EXPECT_EQ(f.lexer.next_token(), TOK_EQ);
  EXPECT_EQ(f.lexer.token_column(), 2);
  // The pushed-back TOK_EQ has been taken again, so these three fill the empty store and the next
  // one overflows it.
  f.lexer.push_back_token(1);
  f.lexer.push_back_token(2);
  f.lexer.push_back_token(3);
  try {
    f.lexer.push_back_token(4);
    FAIL() << "a fourth push-back must end the compile";
  } catch (const CompileErrorExit& e) {
    EXPECT_EQ(e.value, 2);
  }
  EXPECT_EQ(f.errors.at(0).number, 4);
  EXPECT_STREQ(f.errors.message(), "Error--> Tried to unget more than two token.");
  // A third pushed-back character is dropped with a message.
  f.lexer.push_back_char('a');
  f.lexer.push_back_char('b');
  f.lexer.push_back_char('c');
  EXPECT_STREQ(f.errors.message(), "Error--> Tried to unget more than two character.");
  // Characters come back last in, first out. Unlike the token overflow, this one does not throw,
  // and the two kept characters remain readable.
  EXPECT_EQ(f.lexer.next_char(), 'b');
  EXPECT_EQ(f.lexer.next_char(), 'a');
}

TEST(ErrorList, MessagesAndStorageLimit) {
  // Texts are compared letter for letter, spelling included. Numbers 0 and 65 give an empty string
  // rather than a failure.
  EXPECT_STREQ(compile_error_message(17), "Quote (\") expected");
  EXPECT_STREQ(compile_error_message(16), "Varaible defined again");
  EXPECT_STREQ(compile_error_message(64), "Data type needed.");
  EXPECT_STREQ(compile_error_message(0), "");
  EXPECT_STREQ(compile_error_message(65), "");
  ErrorList e;
  for (int i = 0; i < 60; ++i) e.record(26, i, 0);
  EXPECT_EQ(e.count(), 60);
  EXPECT_EQ(e.stored(), 50);
  EXPECT_EQ(e.at(49).line, 49);
}

}  // namespace
}  // namespace kvn
