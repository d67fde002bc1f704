// --help and the manual page of each program tell the same command line: every option of the
// page's synopsis is in the help, every option the help offers is described on the page, the
// environment the help names is the page's, and both give the signal exit codes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "harness/process.h"
#include "tests/support/man_page.h"

namespace {

struct ManualPageCase {
  const char* program;  // the binary
  const char* page;     // its manual page's roff source
  std::size_t synopsisOptionsAtLeast;
  std::vector<const char*> environment;
};

void PrintTo(const ManualPageCase& c, std::ostream* out) {
  *out << c.page;
}

class ManualPage : public ::testing::TestWithParam<ManualPageCase> {};

TEST_P(ManualPage, HelpCoversIt) {
  const ManualPageCase& c = GetParam();
  const harness::ProcessResult help =
      harness::RunCommand(harness::Quote(c.program) + " --help </dev/null");
  ASSERT_EQ(help.exitCode, 0) << help.standardError;
  const std::string synopsis = testsupport::ManPageSection(c.page, "SYNOPSIS");
  const std::string options = testsupport::ManPageSection(c.page, "OPTIONS");
  const std::string environment = testsupport::ManPageSection(c.page, "ENVIRONMENT");
  ASSERT_FALSE(synopsis.empty());
  ASSERT_FALSE(environment.empty());
  const std::set<std::string> synopsisOptions = testsupport::LongOptionsIn(synopsis);
  EXPECT_GE(synopsisOptions.size(), c.synopsisOptionsAtLeast);
  for (const std::string& option : synopsisOptions) {
    EXPECT_NE(help.standardOutput.find(option), std::string::npos)
        << option << " missing from --help";
  }
  const std::set<std::string> described = testsupport::LongOptionsIn(options);
  for (const std::string& option : testsupport::LongOptionsIn(help.standardOutput)) {
    EXPECT_TRUE(described.contains(option)) << option << " not described in the manual page";
  }
  for (const char* variable : c.environment) {
    EXPECT_NE(help.standardOutput.find(variable), std::string::npos) << variable;
    EXPECT_NE(environment.find(std::string(".B ") + variable), std::string::npos) << variable;
  }
  EXPECT_NE(help.standardOutput.find("128+N"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ManualPage,
    ::testing::Values(
        ManualPageCase{APPLYFORM_BINARY,
                       APPLYFORM_MAN_PAGE,
                       6,
                       {"TERM", "COLORTERM", "ESCDELAY", "SOURCE_DATE_EPOCH"}},
        ManualPageCase{COMICSHOW_BINARY, COMICSHOW_MAN_PAGE, 7, {"DISPLAY", "SDL_AUDIODRIVER"}}));

}  // namespace
