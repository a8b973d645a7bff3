// Run-time service numbers (SVC_..., from the contract table shared with the
// run-time's dispatch table) and the selectors of the two function groups.
#pragma once
#include <cstdint>

#include "runtime/contract.h"

namespace kvn {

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
