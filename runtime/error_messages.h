// The texts of the run-time error numbers, as the environment shows them
// after a run in memory (a stand-alone program prints only the number).
#pragma once

namespace kvn {

// Empty for numbers without a text (26, 28) and outside 1-34.
const char* runtime_error_message(int number);

}  // namespace kvn
