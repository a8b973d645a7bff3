/*
 * Describes the built-in functions as data: two tables give each function's token, selector,
 * result type and argument types, and a lookup searches the one that the caller's wanted result
 * picks. The selectors must agree with the run-time's own numbering, so an entry can move within
 * its table but its index cannot change alone.
 */
#include "codegen/builtins.h"

#include "codegen/types.h"
#include "compiler/lexer.h"

namespace kvn {

namespace {
constexpr uint16_t I = TYPE_INTEGER, D = TYPE_DOUBLE, S = TYPE_STRING, V = TYPE_NUMERIC;
}

// From TOK_CINT on the index is 0, which is also VAL's selector, so these entries must be told
// apart by token. INSTR is listed in its full form with the start position, although a program may
// write INSTR(A$, "x").
const BuiltinRecord kNumericBuiltins[] = {
    {TOK_VAL, 0, D, 1, {S}},          {TOK_LEN, 1, I, 1, {S}},
    {TOK_ABS, 2, D, 1, {D}},          {TOK_ASC, 3, I, 1, {S}},
    {TOK_ATN, 4, D, 1, {D}},          {TOK_COS, 5, D, 1, {D}},
    {TOK_FRE, 6, I, 1, {I}},          {TOK_INSTR, 7, I, 3, {I, S, S}},
    {TOK_INT, 8, D, 1, {D}},          {TOK_LOG, 9, D, 1, {D}},
    {TOK_RND, 10, D, 1, {I}},         {TOK_SGN, 11, I, 1, {D}},
    {TOK_SIN, 12, D, 1, {D}},         {TOK_SQR, 13, D, 1, {D}},
    {TOK_CVI, 14, I, 1, {S}},         {TOK_CVL, 15, D, 1, {S}},
    {TOK_CVD, 16, D, 1, {S}},         {TOK_EXP, 17, D, 1, {D}},
    {TOK_EOF, 18, I, 1, {I}},         {TOK_LOC, 19, D, 1, {I}},
    {TOK_LOCK, 20, I, 2, {I, D}},     {TOK_UNLOCK, 21, I, 2, {I, D}},
    {TOK_LOF, 22, D, 1, {I}},         {TOK_CSRCOL, 23, I, 0, {}},
    {TOK_CSRLIN, 24, I, 0, {}},       {TOK_TIMER, 25, D, 0, {}},
    {TOK_INSTAT, 26, I, 0, {}},       {TOK_ERL, 27, I, 0, {}},
    {TOK_ERR, 28, I, 0, {}},          {TOK_TAN, 29, D, 1, {D}},
    {TOK_CVDM, 30, D, 1, {S}},        {TOK_CVSM, 31, D, 1, {S}},
    {TOK_CINT, 0, I, 1, {I}},         {TOK_PEEK, 0, I, 1, {I}},
    {TOK_VARPTR, 0, I, 1, {V}},       {TOK_VARSEG, 0, I, 1, {V}},
    {TOK_LBOUND, 0, I, 1, {V}},       {TOK_UBOUND, 0, I, 1, {V}},
    {TOK_INP, 0, I, 1, {I}},          {0, 0, 0, 0, {}},
};

// TOK_CHR shares index 0 with TOK_STR and, like the last numeric entries, is not identified by its
// index.
const BuiltinRecord kStringBuiltins[] = {
    {TOK_STR, 0, S, 1, {D}},          {TOK_LEFT, 1, S, 2, {S, I}},
    {TOK_RIGHT, 2, S, 2, {S, I}},     {TOK_MID, 3, S, 3, {S, I, I}},
    {TOK_DATE, 4, S, 0, {}},          {TOK_SPACE, 5, S, 1, {I}},
    {TOK_STRING, 6, S, 2, {I, I}},    {TOK_TIME, 7, S, 0, {}},
    {TOK_RTRIM, 8, S, 1, {S}},        {TOK_LTRIM, 9, S, 1, {S}},
    {TOK_UCASE, 10, S, 1, {S}},       {TOK_ENV, 11, S, 1, {S}},
    {TOK_LCASE, 12, S, 1, {S}},       {TOK_INKEY, 13, S, 0, {}},
    {TOK_MKI, 14, S, 1, {I}},         {TOK_MKL, 15, S, 1, {D}},
    {TOK_MKD, 16, S, 1, {D}},         {TOK_INPUT, 17, S, 2, {I, I}},
    {TOK_CDIR, 18, S, 1, {I}},        {TOK_HEX, 19, S, 1, {I}},
    {TOK_OCT, 20, S, 1, {I}},         {TOK_BIN, 21, S, 1, {I}},
    {TOK_MKDM, 22, S, 1, {D}},        {TOK_MKSM, 23, S, 1, {D}},
    {TOK_CHR, 0, S, 1, {I}},          {0, 0, 0, 0, {}},
};

const BuiltinRecord* find_builtin(int16_t token, bool string_result) {
  // The scan ends on a zero result type, not on a zero index, because index 0 is in real use. A
  // new entry therefore needs a nonzero result type and a place before the closing record.
  for (const BuiltinRecord* r = string_result ? kStringBuiltins : kNumericBuiltins; r->result_type; ++r)
    if (r->token == token) return r;
  return nullptr;
}

}  // namespace kvn
