/*
 * Turns a run-time error number into its text by using the number as the index into a fixed table.
 */
#include "runtime/error_messages.h"

namespace kvn {

namespace {
// The position is the error number, so 25 finds "Divide by zero". Inserting or removing an entry
// renumbers all behind it; new texts go at the end.
constexpr const char* kMessages[] = {
    "",
    "Subscript out of range",
    "Out of memory",
    "String overflow",
    "RETURN without GOSUB",
    "Unexpected empty string",
    "Break key pressed",
    "Bad file mode",
    "Out of range file number",
    "File number already used",
    "Out of DOS handles",
    "Invalid record number",
    "Disk full",
    "Out of range expression",
    "Expression type mismatch",
    "Expression to complex",
    "File not found",
    "Input past end",
    "Bad string length",
    "Seek past end of file",
    "Illegal function call",
    "Path/Access error",
    "File number not open",
    "FIELD overflow",
    "Out of DATA",
    "Divide by zero",
    "",
    "Can't CHAIN or RUN in memory",
    "",
    "Invalid drive specified",
    "Device I/O error",
    "Tried to delete current directory or non-empty directory",
    "TRAP ON in a trap routine",
    "Trap not active",
    "Integer overflow",
};
}  // namespace

const char* runtime_error_message(int number) {
  // The upper limit follows the table's size and grows with it. The result is never null and
  // points to static text.
  if (number < 1 || number >= int(sizeof kMessages / sizeof kMessages[0])) return "";
  return kMessages[number];
}

}  // namespace kvn
