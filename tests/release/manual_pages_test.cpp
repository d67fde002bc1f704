// Each program's manual page and --help against the program itself: the page's sections in
// the usual order, every environment variable the code reads and every exit status it can
// return named in both, and the documents they point to where the release installs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/release/release_texts.h"

namespace {

struct Program {
  std::string name;
  std::string binary;
  std::string sourceList;
};

const Program Programs[] = {
    {"applyform", APPLYFORM_BINARY, APPLYFORM_SOURCES},
    {"comicshow", COMICSHOW_BINARY, COMICSHOW_SOURCES},
};

std::string ManPage(const Program& program) {
  return testsupport::ReadText(std::string(MAN_PAGE_DIR) + "/" + program.name + ".1");
}

std::string Help(const Program& program) {
  return testsupport::CommandOutput("'" + program.binary + "' --help");
}

// The paragraph of --help that starts with `title` ("Environment:"), to the next empty line.
std::string HelpParagraph(const std::string& help, const std::string& title) {
  const std::size_t start = help.find(title);
  if (start == std::string::npos) return {};
  return help.substr(start, help.find("\n\n", start) - start);
}

bool NamesWord(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("(^|[^A-Z0-9_])" + word + "($|[^A-Z0-9_])"));
}

TEST(ManualPages, SectionsStandInTheUsualOrderAndNameEachEntryOnce) {
  const std::vector<std::string> expected = {"NAME",    "SYNOPSIS",    "DESCRIPTION",
                                             "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                                             "FILES",   "EXAMPLES",    "SEE ALSO"};
  for (const Program& program : Programs) {
    const std::string page = ManPage(program);
    ASSERT_FALSE(page.empty()) << program.name;
    EXPECT_EQ(testsupport::SectionNames(page), expected) << program.name;
    const std::pair<const char*, const char*> sections[] = {
        {"OPTIONS", testsupport::OptionNames}, {"ENVIRONMENT", testsupport::VariableNames}};
    for (const auto& [section, names] : sections) {
      const testsupport::TaggedEntries entries =
          testsupport::TaggedParagraphs(testsupport::Section(page, section), names);
      EXPECT_FALSE(entries.bodies.empty()) << program.name << " " << section;
      for (const std::string& name : entries.repeated) {
        ADD_FAILURE() << program.name << "(1) " << section << " describes " << name << " twice";
      }
    }
  }
}

TEST(ManualPages, EveryVariableTheCodeReadsIsInThePageAndTheHelp) {
  for (const Program& program : Programs) {
    const std::set<std::string> read = testsupport::EnvironmentRead(
        testsupport::ProgramSources(program.sourceList, PROJECT_SOURCE_DIR));
    // The window's display at least: a scan that finds nothing has lost the sources.
    ASSERT_TRUE(read.contains("DISPLAY")) << program.name;
    const std::string help = HelpParagraph(Help(program), "Environment:");
    const testsupport::TaggedEntries page = testsupport::TaggedParagraphs(
        testsupport::Section(ManPage(program), "ENVIRONMENT"), testsupport::VariableNames);
    for (const std::string& variable : read) {
      EXPECT_TRUE(NamesWord(help, variable)) << program.name << " --help lacks " << variable;
      ASSERT_TRUE(page.bodies.contains(variable))
          << program.name << "(1) ENVIRONMENT lacks " << variable;
      EXPECT_EQ(page.bodies.at(variable).find("Not used"), std::string::npos)
          << program.name << "(1) calls " << variable << " not used, but the program reads it";
    }
    // What the page lists and the program does not read, it says so of.
    for (const auto& [variable, body] : page.bodies) {
      if (read.contains(variable)) continue;
      EXPECT_NE(body.find("Not used"), std::string::npos)
          << program.name << "(1) describes " << variable << ", which the program does not read";
    }
  }
}

TEST(ManualPages, EveryExitStatusTheCodeReturnsIsInThePageAndTheHelp) {
  for (const Program& program : Programs) {
    const testsupport::ExitStatuses statuses = testsupport::ExitStatusesOf(
        testsupport::ProgramSources(program.sourceList, PROJECT_SOURCE_DIR));
    for (const std::string& problem : statuses.problems) {
      ADD_FAILURE() << program.name << ": the value of " << problem << " is not worked out";
    }
    ASSERT_TRUE(statuses.codes.contains(0) && statuses.codes.contains(2)) << program.name;
    const std::string help = HelpParagraph(Help(program), "Exit status:");
    const std::string page =
        testsupport::RoffToPlain(testsupport::Section(ManPage(program), "EXIT STATUS"));
    const std::pair<std::string, std::string> texts[] = {{"--help", help},
                                                         {"(1) EXIT STATUS", page}};
    for (const auto& [where, text] : texts) {
      const std::set<int> documented = testsupport::NumbersIn(text);
      for (const int code : statuses.codes) {
        EXPECT_TRUE(documented.contains(code)) << program.name << where << " lacks " << code;
      }
      for (const int code : documented) {
        const bool bySignal = statuses.signalsAdd128 && code > 128 && code <= 128 + 64;
        EXPECT_TRUE(statuses.codes.contains(code) || bySignal)
            << program.name << where << " names " << code << ", which the program never returns";
      }
      EXPECT_EQ(text.find("128+N") != std::string::npos, statuses.signalsAdd128)
          << program.name << where;
    }
  }
}

// --help and the page name the documents by their installed path, and each one named is a
// document the release installs (every docs/*.md, the READMEs).
TEST(ManualPages, DocumentsAreNamedWhereTheyAreInstalled) {
  const std::regex named(std::string(DOC_DIR) + R"(/([A-Za-z0-9/.-]+?)\.gz)");
  for (const Program& program : Programs) {
    const std::pair<std::string, std::string> texts[] = {
        {"--help", Help(program)}, {"(1)", testsupport::RoffToPlain(ManPage(program))}};
    for (const auto& [where, text] : texts) {
      EXPECT_EQ(text.find("docs/"), std::string::npos) << program.name << where;
      int count = 0;
      for (auto it = std::sregex_iterator(text.begin(), text.end(), named);
           it != std::sregex_iterator(); ++it, ++count) {
        const std::string document = (*it)[1];
        const std::filesystem::path project = PROJECT_SOURCE_DIR;
        EXPECT_TRUE(std::filesystem::exists(project / "docs" / document) ||
                    document == "README.md" || document == "screens/README.md")
            << program.name << where << " names " << document << ", which is not installed";
      }
      EXPECT_GE(count, 1) << program.name << where << " names no installed document";
    }
  }
}

TEST(Version, NamesTheProgramItsCopyrightAndItsLicenceInOneLineEach) {
  for (const Program& program : Programs) {
    const std::string version = testsupport::CommandOutput("'" + program.binary + "' --version");
    EXPECT_TRUE(std::regex_match(version, std::regex(program.name + R"( [0-9]+\.[0-9]+\.[0-9]+
Copyright \(C\) 2026 The Vantornet release authors
License MIT <https://[^>]+>, font glyphs CC BY-SA 4\.0 \(VileR\)
)"))) << version;
  }
}

}  // namespace
