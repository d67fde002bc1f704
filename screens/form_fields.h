// The input lines of the three application pages, in the order they are read: where the
// stored pages put each prompt and field, so the drawing tool and the program read one table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace applyform {

// Answers of one application, in reading order; the index doubles as the FormField row.
// clang-format off
enum class Answer : int {
  alias, realName, age, voicePhoneNumber, city, state, country, cityStateAbbr, currentAffils,
  emailAddress, contactMethod, bbsName, baudRates, boardNumbers, mailerType, up24Hours,
  megsOnline, numberOfUsers, lengthBbsUp, mainFocus, bbsAffils1, bbsAffils2, otherNets1,
  otherNets2, bbsRating, essay1, essay2, essay3, essay4, essay5, filePrefix,
};
// clang-format on
inline constexpr int AnswerCount = 31;

struct FormField {
  int page;                 // 1, 2 or 3 (the essay page)
  std::string_view prompt;  // empty: no prompt (a field's second line, or the essay page)
  int promptColumn, promptRow;
  int inputColumn, inputRow;  // first "." cell of the field
  int limit;                  // most characters the field takes: the number of "." cells
  Answer answer;
};

inline constexpr std::array<FormField, AnswerCount> FormFields{{
    {1, "alias", 6, 9, 14, 9, 26, Answer::alias},
    {1, "real name", 6, 10, 18, 10, 22, Answer::realName},
    {1, "age", 6, 11, 12, 11, 3, Answer::age},
    {1, "voice phone number", 6, 12, 8, 13, 32, Answer::voicePhoneNumber},
    {1, "city", 6, 14, 13, 14, 27, Answer::city},
    {1, "state", 6, 15, 14, 15, 26, Answer::state},
    {1, "country", 6, 16, 16, 16, 24, Answer::country},
    {1, "city/state abbreviation", 6, 17, 32, 17, 8, Answer::cityStateAbbr},
    {1, "your current affils", 6, 18, 8, 19, 32, Answer::currentAffils},
    {1, "email address used", 6, 20, 8, 21, 32, Answer::emailAddress},
    {1, "how should we contact you?", 6, 22, 8, 23, 32, Answer::contactMethod},
    {2, "bbs name", 6, 9, 17, 9, 23, Answer::bbsName},
    {2, "baud rate(s)", 6, 10, 21, 10, 19, Answer::baudRates},
    {2, "phone number(s)", 6, 11, 8, 12, 32, Answer::boardNumbers},
    {2, "type of mailer", 6, 13, 23, 13, 17, Answer::mailerType},
    {2, "up 24 hours", 6, 14, 20, 14, 6, Answer::up24Hours},
    {2, "megs online", 6, 15, 20, 15, 12, Answer::megsOnline},
    {2, "number of users", 6, 16, 24, 16, 3, Answer::numberOfUsers},
    {2, "length bbs up", 6, 17, 22, 17, 18, Answer::lengthBbsUp},
    {2, "main focus of bbs", 6, 18, 26, 18, 14, Answer::mainFocus},
    {2, "bbs affils", 6, 19, 8, 20, 32, Answer::bbsAffils1},
    {2, "", 0, 0, 8, 21, 32, Answer::bbsAffils2},
    {2, "other nets", 6, 22, 19, 22, 21, Answer::otherNets1},
    {2, "", 0, 0, 8, 23, 32, Answer::otherNets2},
    {2, "bbs rating (1-10)", 6, 24, 26, 24, 2, Answer::bbsRating},
    {3, "", 0, 0, 5, 17, 71, Answer::essay1},
    {3, "", 0, 0, 5, 18, 71, Answer::essay2},
    {3, "", 0, 0, 5, 19, 71, Answer::essay3},
    {3, "", 0, 0, 5, 20, 71, Answer::essay4},
    {3, "", 0, 0, 5, 21, 71, Answer::essay5},
    {3, "", 0, 0, 47, 23, 3, Answer::filePrefix},
}};

}  // namespace applyform
