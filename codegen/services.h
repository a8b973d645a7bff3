// Run-time service numbers. Generated code calls service n with BX = 2n and
// a far call through the data-segment header dword at 0x14; the run-time's
// dispatch table is indexed by the same numbers, so this one list is shared
// by the compiler and the run-time writer.
#pragma once
#include <cstdint>

namespace kvn {

enum ServiceNumber : uint16_t {
  SVC_STORE_STRING = 0,
  SVC_PUSH_STRING = 1,
  SVC_INT_TO_REAL = 2,
  SVC_REAL_TO_INT = 3,
  SVC_END = 4,
  SVC_PUSH_REAL_CONST = 5,
  SVC_REAL_MUL = 6,
  SVC_REAL_DIV = 7,
  SVC_REAL_ADD = 8,
  SVC_REAL_SUB = 9,
  SVC_SELECT_OUTPUT = 10,
  SVC_PRINT_CHAR = 11,
  SVC_PRINT_SPACES = 12,
  SVC_PRINT_TAB = 13,
  SVC_PRINT_STRING = 14,
  SVC_PRINT_REAL = 15,
  SVC_PRINT_INT = 16,
  SVC_CONCAT = 17,
  SVC_PUSH_STRING_LITERAL = 18,
  SVC_COMPARE_STRINGS = 19,
  SVC_PUSH_DOUBLE = 20,
  SVC_POP_DOUBLE = 21,
  SVC_ERROR = 22,
  SVC_REAL_DUP = 23,
  SVC_REAL_COMPARE = 24,
  SVC_STRING_FUNCTION = 25,
  SVC_NUMERIC_FUNCTION = 26,
  SVC_BREAK = 27,
  SVC_INPUT_LINE = 28,
  SVC_INPUT_INT = 29,
  SVC_INPUT_REAL = 30,
  SVC_INPUT_STRING = 31,
  SVC_SELECT_INPUT = 32,
  SVC_INPUT_END = 33,
  SVC_LINE_INPUT = 34,
  SVC_LOCATE = 35,
  SVC_CURSOR_VISIBLE = 36,
  SVC_CURSOR_SHAPE = 37,
  SVC_COLOR = 38,
  SVC_POP_LOCAL_DOUBLE = 39,
  SVC_PUSH_LOCAL_DOUBLE = 40,
  SVC_NEW_DESCRIPTOR = 41,
  SVC_REAL_TO_MACHINE_STACK = 42,
  SVC_CLS = 43,
  SVC_OPEN = 44,
  SVC_CLOSE = 45,
  SVC_RESUME = 46,
  SVC_PROGRAM_START = 47,
  SVC_FIELD_BEGIN = 48,
  SVC_FIELD_ITEM = 49,
  SVC_GET = 50,
  SVC_PUT = 51,
  SVC_RESTORE = 52,
  SVC_READ_STRING = 53,
  SVC_READ_INT = 54,
  SVC_READ_REAL = 55,
  SVC_REAL_POWER = 56,
  SVC_LSET = 57,
  SVC_MID_ASSIGN = 58,
  SVC_USING_FORMAT = 59,
  SVC_USING_STRING = 60,
  SVC_USING_REAL = 61,
  SVC_USING_INT = 62,
  SVC_WINDOW = 63,
  SVC_CHAIN = 64,
  SVC_RUN = 65,
  SVC_TRAP_HANDLER = 66,
  SVC_ON_ERROR = 67,
  SVC_DOS_PATH = 68,
  SVC_RSET = 69,
  SVC_TRAP_STATE = 70,
  SVC_RANDOMIZE = 71,
  SVC_PUSH_SINGLE = 72,
  SVC_POP_SINGLE = 73,
  SVC_PUSH_LOCAL_SINGLE = 74,
  SVC_POP_LOCAL_SINGLE = 75,
  SVC_STORE_FIXED_STRING = 76,
  SVC_PUSH_FIXED_STRING = 77,
  SVC_MID_ASSIGN_FIXED = 78,
  SVC_PUSH_STACK_FIXED_STRING = 79,
};

constexpr uint16_t kServiceCount = 80;

// Selectors of the two function groups (AX = 2 x index before service 26
// or 25). They are the function indices of the built-in function table.
enum NumericFunction : uint16_t {
  FN_VAL = 0, FN_LEN, FN_ABS, FN_ASC, FN_ATN, FN_COS, FN_FRE, FN_INSTR,
  FN_INT, FN_LOG, FN_RND, FN_SGN, FN_SIN, FN_SQR, FN_CVI, FN_CVL, FN_CVD,
  FN_EXP, FN_EOF, FN_LOC, FN_LOCK, FN_UNLOCK, FN_LOF, FN_CSRCOL, FN_CSRLIN,
  FN_TIMER, FN_INSTAT, FN_ERL, FN_ERR, FN_TAN, FN_CVDM, FN_CVSM,
  kNumericFunctionCount
};

enum StringFunction : uint16_t {
  FN_STR = 0, FN_LEFT, FN_RIGHT, FN_MID, FN_DATE, FN_SPACE, FN_STRING,
  FN_TIME, FN_RTRIM, FN_LTRIM, FN_UCASE, FN_ENV, FN_LCASE, FN_INKEY, FN_MKI,
  FN_MKL, FN_MKD, FN_INPUT, FN_CDIR, FN_HEX, FN_OCT, FN_BIN, FN_MKDM, FN_MKSM,
  kStringFunctionCount
};

}  // namespace kvn
