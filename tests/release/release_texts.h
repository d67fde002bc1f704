// Reading what the release's texts are held to: a program's sources (what it reads from the
// environment, what it can exit with), its manual page as plain text, its --help.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

std::string ReadText(const std::string& path);
// The output of a shell command (standard output only).
std::string CommandOutput(const std::string& command);

// The sources listed one a line in `listPath`, and every project header they include, each
// read once, with // comments removed.
std::map<std::string, std::string> ProgramSources(const std::string& listPath,
                                                  const std::string& projectDir);

// Environment variables the code reads: the names passed as literals to getenv and to the
// program's own environment helpers, and those the libraries it starts read themselves.
std::set<std::string> EnvironmentRead(const std::map<std::string, std::string>& sources);

struct ExitStatuses {
  std::set<int> codes;
  bool signalsAdd128 = false;         // ends by signal N are reported as 128 + N
  std::vector<std::string> problems;  // constants whose value could not be worked out
};
// The exit statuses the code can return: its exit-code constants and main's literals.
ExitStatuses ExitStatusesOf(const std::map<std::string, std::string>& sources);

// Roff text with its font changes and escapes turned into plain characters.
std::string RoffToPlain(const std::string& roff);
// The ".SH" headings of a page, in order.
std::vector<std::string> SectionNames(const std::string& page);
// The roff lines of one section (without its heading).
std::string Section(const std::string& page, const std::string& name);

// The entries of a section's tagged paragraphs (.TP, with .TQ joining tags): each name in
// a tag that matches `namePattern` (OptionNames, VariableNames), to the plain text of its
// paragraph. A name that is tagged twice is listed in `repeated`.
inline constexpr const char* OptionNames = R"(--[a-z][a-z0-9-]*)";
inline constexpr const char* VariableNames = R"(\b[A-Z][A-Z0-9_]{2,}\b)";
struct TaggedEntries {
  std::map<std::string, std::string> bodies;
  std::set<std::string> repeated;
};
TaggedEntries TaggedParagraphs(const std::string& section, const char* namePattern);

// The whole numbers in a text, "128+N" left out.
std::set<int> NumbersIn(std::string text);

}  // namespace testsupport
