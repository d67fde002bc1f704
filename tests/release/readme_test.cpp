// The README against the files it describes: its package table against the layers of
// scripts/setup.sh, its links against the files they point to.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/release/release_texts.h"

namespace {

using PackageLayers = std::set<std::pair<std::string, std::string>>;

const std::filesystem::path Project = PROJECT_SOURCE_DIR;

std::string Trimmed(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(^\s+|\s+$)"), "");
}

// Each (package, layer) of scripts/setup.sh's lists, one package per line ("run_packages=(").
PackageLayers SetupLayers() {
  const std::string script = testsupport::ReadText((Project / "scripts/setup.sh").string());
  PackageLayers pairs;
  const std::regex list(R"((\w+)_packages=\(\n([\s\S]*?)\n\))");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), list);
       it != std::sregex_iterator(); ++it) {
    std::istringstream lines((*it)[2].str());
    for (std::string line; std::getline(lines, line);) {
      const std::string package = Trimmed(line.substr(0, line.find('#')));
      if (!package.empty()) pairs.emplace(package, (*it)[1].str());
    }
  }
  return pairs;
}

// Each (package, layer) of the README's "Dependencies" table: | packages | layers | why |.
PackageLayers ReadmeLayers(const std::string& readme) {
  const std::size_t start = readme.find("\n## Dependencies\n");
  const std::string section = start == std::string::npos
                                  ? ""
                                  : readme.substr(start, readme.find("\n## ", start + 1) - start);
  PackageLayers pairs;
  std::istringstream lines(section);
  const std::regex row(R"(^\| *([^|]+?) *\| *([^|]+?) *\|.*\|$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch cells;
    if (!std::regex_match(line, cells, row) || cells[1] == "package" ||
        cells[1].str().starts_with("---")) {
      continue;
    }
    // "libncurses-dev (ncursesw, terminfo)": what stands in brackets is a note.
    std::istringstream packages(std::regex_replace(cells[1].str(), std::regex(R"(\([^)]*\))"), ""));
    for (std::string package; std::getline(packages, package, ',');) {
      std::istringstream layers(cells[2].str());
      for (std::string layer; std::getline(layers, layer, ',');) {
        pairs.emplace(Trimmed(package), Trimmed(layer));
      }
    }
  }
  return pairs;
}

TEST(Readme, PackageTableIsTheSetUpScriptsLayers) {
  const PackageLayers setup = SetupLayers();
  ASSERT_GE(setup.size(), 20u) << "scripts/setup.sh's package lists were not found";
  const PackageLayers readme =
      ReadmeLayers(testsupport::ReadText((Project / "README.md").string()));
  for (const auto& [package, layer] : setup) {
    EXPECT_TRUE(readme.contains({package, layer}))
        << "README's package table lacks " << package << " in the " << layer << " layer";
  }
  for (const auto& [package, layer] : readme) {
    EXPECT_TRUE(setup.contains({package, layer}))
        << "README lists " << package << " in the " << layer
        << " layer, which scripts/setup.sh does not install";
  }
}

// Every relative link and picture of the README names a file of the checkout.
TEST(Readme, LinksPointToFilesOfTheProject) {
  const std::string readme = testsupport::ReadText((Project / "README.md").string());
  const std::regex link(R"(\]\(([^)#:]+)(#[^)]*)?\))");
  int links = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), link);
       it != std::sregex_iterator(); ++it, ++links) {
    EXPECT_TRUE(std::filesystem::exists(Project / (*it)[1].str())) << (*it)[1];
  }
  EXPECT_GE(links, 10);
  // Each document is linked, not named as plain text.
  for (const auto& entry : std::filesystem::directory_iterator(Project / "docs")) {
    if (entry.path().extension() != ".md") continue;
    const std::string name = "docs/" + entry.path().filename().string();
    EXPECT_NE(readme.find("](" + name + ")"), std::string::npos) << name << " is not linked";
  }
}

}  // namespace
