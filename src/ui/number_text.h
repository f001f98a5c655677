#pragma once
// Numbers typed into the dialogs' boxes, read as the C library reads them
// in the C locale: the user's locale must not turn "1.5" into 1, and text
// that is not a number must not be refused but read as far as it goes.
// Values beyond the target type saturate instead of being undefined.
#include <cstdint>
#include <string_view>

namespace zarn {

// What atoi reads: leading blanks, a sign, decimal digits up to the first
// other character. No digits read as 0; beyond 32 bits, INT32_MIN or INT32_MAX.
int32_t read_integer(std::string_view text);

// Whether "0x…" is a hexadecimal number, as strtod has it, or only the 0
// before some text, as a reader of plain decimals has it.
enum class hex_form { read, refused };

// What strtod reads in the C locale whatever the process locale is, "inf",
// "infinity" and "nan" included. No number reads as 0; beyond the double
// range, a signed HUGE_VAL; below it, a signed 0. A NaN is returned as such,
// with its sign, for the caller to decide what it stands for.
double read_decimal(std::string_view text, hex_form hex = hex_form::read);

// A double turned into an int32_t as a box's value: truncated toward zero,
// a NaN as 0, and beyond the range its nearer end rather than undefined.
int32_t saturate_to_int32(double d);

} // namespace zarn
