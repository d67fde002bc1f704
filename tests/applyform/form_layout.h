// The form's 31 input lines as the pages must show them, written out here as plain numbers so
// that a wrong entry in the program's own table (screens/form_fields.h) fails the tests instead
// of moving the expectation with it.
#pragma once

#include <array>
#include <string_view>

namespace testsupport {

struct DrawnField {
  int page;                     // 1, 2 or 3 (the essay page)
  std::string_view prompt;      // empty: a field's second line, or the essay page
  int promptColumn, promptRow;  // 0, 0 without a prompt
  int inputColumn, inputRow;    // the first "." after the "["
  int limit;                    // the number of "." cells
};

// In reading order: page 1, page 2 (two fields of two lines each), the essay page's five
// lines of 71 between "[" in column 4 and "]" in column 76, and the prefix before
// "-vnt!.app]".
inline constexpr std::array<DrawnField, 31> DrawnFields{{
    {1, "alias", 6, 9, 14, 9, 26},
    {1, "real name", 6, 10, 18, 10, 22},
    {1, "age", 6, 11, 12, 11, 3},
    {1, "voice phone number", 6, 12, 8, 13, 32},
    {1, "city", 6, 14, 13, 14, 27},
    {1, "state", 6, 15, 14, 15, 26},
    {1, "country", 6, 16, 16, 16, 24},
    {1, "city/state abbreviation", 6, 17, 32, 17, 8},
    {1, "your current affils", 6, 18, 8, 19, 32},
    {1, "email address used", 6, 20, 8, 21, 32},
    {1, "how should we contact you?", 6, 22, 8, 23, 32},
    {2, "bbs name", 6, 9, 17, 9, 23},
    {2, "baud rate(s)", 6, 10, 21, 10, 19},
    {2, "phone number(s)", 6, 11, 8, 12, 32},
    {2, "type of mailer", 6, 13, 23, 13, 17},
    {2, "up 24 hours", 6, 14, 20, 14, 6},
    {2, "megs online", 6, 15, 20, 15, 12},
    {2, "number of users", 6, 16, 24, 16, 3},
    {2, "length bbs up", 6, 17, 22, 17, 18},
    {2, "main focus of bbs", 6, 18, 26, 18, 14},
    {2, "bbs affils", 6, 19, 8, 20, 32},
    {2, "", 0, 0, 8, 21, 32},
    {2, "other nets", 6, 22, 19, 22, 21},
    {2, "", 0, 0, 8, 23, 32},
    {2, "bbs rating (1-10)", 6, 24, 26, 24, 2},
    {3, "", 0, 0, 5, 17, 71},
    {3, "", 0, 0, 5, 18, 71},
    {3, "", 0, 0, 5, 19, 71},
    {3, "", 0, 0, 5, 20, 71},
    {3, "", 0, 0, 5, 21, 71},
    {3, "", 0, 0, 47, 23, 3},
}};

}  // namespace testsupport
