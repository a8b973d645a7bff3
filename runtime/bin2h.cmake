# Writes the bytes of IN as a C++ array NAME into the header OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
file(WRITE ${OUT}.tmp "// Generated from ${IN}; do not edit.\n#pragma once\n#include <cstddef>\n#include <cstdint>\ninline constexpr uint8_t ${NAME}[${size}] = {\n${body}\n};\n")
file(RENAME ${OUT}.tmp ${OUT})
