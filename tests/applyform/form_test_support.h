// What the applyform tests share: a headless console driven by a key script, a trace that
// keeps its lines, and a fresh current directory per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/headless/headless_display.h"
#include "console/key_script.h"
#include "console/trace.h"
#include "tests/console/headless_fixture.h"
#include "tests/support/files.h"

namespace testsupport {

// A console with no device; keys come from the script, and the run ends (124) once it is
// used up.
using ScriptedConsole = HeadlessConsole;

// Shows control bytes readably in failure messages.
inline std::string Visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// The worked example of the application file: what the sysop typed, field by field in the
// order the form asks, and the 41 lines the file must hold.
inline const std::array<std::string, 31> ExampleTyped{
    "Zed",
    "Pat Sample",
    "19",
    "555-0100",
    "Eastbrook",
    "Ohio",
    "USA",
    "EB-OH",
    "none",
    "none",
    "netmail",
    "The Grey Room",
    "28.8k",
    "555-0199",
    "front end",
    "yes",
    "850",
    "120",
    "6 months",
    "ansi art",
    "none",
    "",
    "localnet",
    "",
    "8",
    "We run an art board and poll a node every night.",
    "We would like our mail by polling.",
    "",
    "",
    "",
    "ZED"};

inline const std::vector<std::string> ExampleLines{
    "...............................................................................",
    "                       Vantornet! Dedicated To The Art Scene",
    "...............................................................................",
    "",
    "GENERAL INFORMATION",
    "",
    "Alias              : Zed",
    "Real Name          : Pat Sample",
    "Age                : 19",
    "Voice Phone Number : 555-0100",
    "City               : Eastbrook",
    "State              : Ohio",
    "Country            : USA",
    "City/State Abbr.   : EB-OH",
    "My Current Affils  : none",
    "Email Address      : none",
    "Method of Contact  : netmail",
    "",
    "BBS INFORMATION",
    "",
    "BBS Name           : The Grey Room",
    "Baud Rate(s)       : 28.8k",
    "Board Number(s)    : 555-0199",
    "Type Of Mailer     : front end",
    "up 24 hours        : yes",
    "Megs Online        : 850",
    "Number Of Users    : 120",
    "Length Bbs Up      : 6 months",
    "Main Focus Of BBS  : ansi art",
    "BBS Affiliations 1 : none",
    "BBS Affiliations 2 : ",
    "Other Nets         : localnet ",
    "Bbs Rating         : 8",
    "",
    "ESSAY QUESTION",
    "",
    "We run an art board and poll a node every night.",
    "We would like our mail by polling.",
    "",
    "",
    "",
};

inline std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace testsupport
