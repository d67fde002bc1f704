// Reading a manual page's roff source, to hold a program's --help to what its page says.
#pragma once

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace testsupport {

// The lines of section `name` of a page's text (from ".SH name" to the next ".SH"), empty
// when there is none.
inline std::string ManPageSectionIn(const std::string& page, const std::string& name) {
  const std::string heading = ".SH " + name + "\n";
  const std::size_t start = page.find(heading);
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", start + heading.size());
  return page.substr(start + heading.size(),
                     end == std::string::npos ? std::string::npos : end - start - heading.size());
}

// The same of the page in the file at path.
inline std::string ManPageSection(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  return ManPageSectionIn(std::string(std::istreambuf_iterator<char>(in), {}), name);
}

// Every long option named in roff text ("\-\-keys" or "--keys"), as typed: "--keys".
inline std::set<std::string> LongOptionsIn(const std::string& text) {
  std::string plain = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  std::set<std::string> options;
  const std::regex option(R"(--[a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(plain.begin(), plain.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

}  // namespace testsupport
