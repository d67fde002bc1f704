/*
 * Pulls checkable facts out of program sources and roff manual text with regular expressions
 * rather than real parsers. On the source side, ProgramSources follows quoted includes to build a
 * map from path to text, and that map has to exist before EnvironmentRead or ExitStatusesOf can
 * scan it. On the manual side, a page is cut down to one section, whose roff TaggedParagraphs
 * flattens through RoffToPlain before splitting it by tag. No mutable state is kept between calls;
 * results are returned by value.
 */
#include "tests/release/release_texts.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "tests/support/man_page.h"

namespace testsupport {

namespace {

// What the libraries the programs start read from the environment on their own, by the call
// or flag that starts that part of them (SDL2's and Xlib's documented variables).
struct LibraryRead {
  const char* call;
  const char* variable;
};
constexpr LibraryRead LibraryReads[] = {
    {"SDL_INIT_VIDEO", "SDL_VIDEODRIVER"},
    {"SDL_INIT_AUDIO", "SDL_AUDIODRIVER"},
    {"SDL_CreateRenderer", "SDL_RENDER_DRIVER"},
    {"XOpenDisplay(nullptr)", "DISPLAY"},
};

// Keeps a name that is only mentioned in a comment from counting as a use. The match stops before
// the newline, so lines stay apart; block comments remain.
std::string WithoutLineComments(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(//[^\n]*)"), "");
}

}  // namespace

std::string ReadText(const std::string& path) {
  // Binary mode keeps the bytes as stored, without newline translation. A file that cannot be
  // opened yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string CommandOutput(const std::string& command) {
  // The deleter closes the pipe on every way out, and the command's exit status is dropped with
  // it. A failed popen gives the same empty string as a silent command.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
    output.append(buffer.data(), got);
  }
  return output;
}

std::map<std::string, std::string> ProgramSources(const std::string& listPath,
                                                  const std::string& projectDir) {
  std::map<std::string, std::string> sources;
  std::vector<std::filesystem::path> pending;
  std::istringstream list(ReadText(listPath));
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) pending.emplace_back(line);
  }
  // Angle-bracket includes do not match, so system headers are never followed.
  const std::regex include(R"re(#include "([^"]+)")re");
  while (!pending.empty()) {
    // Normalising gives "a/../b/x.h" and "b/x.h" one key. The lookup below then stops include
    // cycles, and the existence test drops whichever of the two guessed locations is not there.
    const std::filesystem::path path = pending.back().lexically_normal();
    pending.pop_back();
    if (sources.contains(path.string()) || !std::filesystem::exists(path)) continue;
    const std::string text = WithoutLineComments(ReadText(path.string()));
    sources[path.string()] = text;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
         it != std::sregex_iterator(); ++it) {
      // Rooted at the project, or beside the including file.
      pending.push_back(std::filesystem::path(projectDir) / (*it)[1].str());
      pending.push_back(path.parent_path() / (*it)[1].str());
    }
  }
  return sources;
}

std::set<std::string> EnvironmentRead(const std::map<std::string, std::string>& sources) {
  std::set<std::string> names;
  // The literal must be the sole argument: getenv("HOME") yields HOME, while getenv(name) yields
  // nothing.
  const std::regex read(
      R"re(\b(?:getenv|secure_getenv|\w*Environment\w*)\("([A-Z][A-Z0-9_]*)"\))re");
  for (const auto& [path, text] : sources) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), read);
         it != std::sregex_iterator(); ++it) {
      names.insert((*it)[1].str());
    }
    for (const LibraryRead& library : LibraryReads) {
      if (text.find(library.call) != std::string::npos) names.insert(library.variable);
    }
  }
  return names;
}

ExitStatuses ExitStatusesOf(const std::map<std::string, std::string>& sources) {
  ExitStatuses result;
  // Expressions are only collected in this pass, because a constant may refer to one defined in a
  // source that comes later in the map.
  const std::regex constant(R"(constexpr\s+int\s+(\w+)\s*=\s*([^;]+);)");
  const std::regex exitName(R"(Exit[A-Z]\w*|\w+ExitCode|Code[A-Z]\w*)");
  std::map<std::string, std::string> expressions;
  for (const auto& [path, text] : sources) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), constant);
         it != std::sregex_iterator(); ++it) {
      if (std::regex_match((*it)[1].str(), exitName)) expressions[(*it)[1]] = (*it)[2];
    }
    if (std::filesystem::path(path).filename() == "main.cpp") {
      // Literal returns count only in main.cpp; elsewhere "return 1;" is merely a function's
      // result.
      const std::regex literal(R"(\breturn\s+(\d+)\s*;)");
      for (auto it = std::sregex_iterator(text.begin(), text.end(), literal);
           it != std::sregex_iterator(); ++it) {
        result.codes.insert(std::stoi((*it)[1]));
      }
    }
    if (std::regex_search(text, std::regex(R"(\b128\s*\+\s*\w)"))) result.signalsAdd128 = true;
  }
  // A value is a sum of literals and of other exit-code constants (ExitHangUp = 128 + 1).
  std::function<std::optional<int>(const std::string&, int)> evaluate =
      [&](const std::string& expression, int depth) -> std::optional<int> {
    // "128 + 1" splits at the plus into "128 " and " 1", which are trimmed and add up to 129. One
    // term that cannot be resolved makes the whole expression unresolved.
    int value = 0;
    std::istringstream terms(expression);
    for (std::string term; std::getline(terms, term, '+');) {
      term = std::regex_replace(term, std::regex(R"(^\s+|\s+$|^\w+::)"), "");
      if (std::regex_match(term, std::regex(R"(\d+)"))) {
        value += std::stoi(term);
      } else if (expressions.contains(term) && depth < 8) {
        // The depth limit ends the recursion when constants refer to each other in a circle; such
        // constants end up in `problems`.
        const std::optional<int> part = evaluate(expressions.at(term), depth + 1);
        if (!part) return std::nullopt;
        value += *part;
      } else {
        return std::nullopt;
      }
    }
    return value;
  };
  for (const auto& [name, expression] : expressions) {
    if (const std::optional<int> value = evaluate(expression, 0)) {
      result.codes.insert(*value);
    } else {
      result.problems.push_back(name + " = " + expression);
    }
  }
  return result;
}

std::string RoffToPlain(const std::string& roff) {
  static const std::pair<const char*, const char*> Escapes[] = {
      {R"(\\f[BIRP])", ""},       {R"(\\-)", "-"},    {R"(\\\(dq)", "\""},
      {R"(\\\(aq)", "'"},         {R"(\\\(mu)", "x"}, {R"(\\\(en)", "-"},
      {R"(\\\(rq|\\\(lq)", "\""}, {R"(\\&|\\c)", ""}, {R"(\\e)", "\\"},
  };
  std::string plain = roff;
  // The order matters: `\e` comes last because it produces a backslash, which an earlier pattern
  // could otherwise take for the start of another escape. With these rules `\fB\-\-help\fR`
  // becomes `--help`, the form OptionNames matches.
  for (const auto& [pattern, replacement] : Escapes) {
    plain = std::regex_replace(plain, std::regex(pattern), replacement);
  }
  return plain;
}

std::vector<std::string> SectionNames(const std::string& page) {
  std::vector<std::string> names;
  // The match leaves the newline after a heading unread, so a heading on the very next line is
  // still found.
  const std::regex heading(R"((?:^|\n)\.SH ([^\n]+))");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), heading);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

std::string Section(const std::string& page, const std::string& name) {
  return ManPageSectionIn(page, name);
}

TaggedEntries TaggedParagraphs(const std::string& section, const char* namePattern) {
  TaggedEntries entries;
  std::istringstream lines(RoffToPlain(section));
  std::vector<std::string> tags;
  std::string body;
  bool tagNext = false;
  bool inBody = false;
  // Appending gives a name tagged in two paragraphs both texts, and gives all tags joined by .TQ
  // the same body.
  const auto finish = [&] {
    for (const std::string& tag : tags) entries.bodies[tag] += body;
    tags.clear();
    body.clear();
  };
  const std::regex name(namePattern);
  for (std::string line; std::getline(lines, line);) {
    if (line == ".TP" || line.starts_with(".SS") || line == ".PP") {
      finish();
      tagNext = line == ".TP";
      inBody = false;
    } else if (line == ".TQ") {
      // Unlike .TP, this does not finish the paragraph, so the tags gathered so far stay and share
      // the body that follows.
      tagNext = true;
    } else if (tagNext) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), name);
           it != std::sregex_iterator(); ++it) {
        // `bodies` is filled only when a paragraph finishes, so this marks names already tagged in
        // an earlier paragraph.
        if (entries.bodies.contains(it->str())) entries.repeated.insert(it->str());
        tags.push_back(it->str());
      }
      tagNext = false;
      inBody = true;
    } else if (inBody) {
      body += line + "\n";
    }
  }
  // The last paragraph has no macro after it to close it.
  finish();
  return entries;
}

std::set<int> NumbersIn(std::string text) {
  // Must go first, or the 128 would count as a status of its own: "0, 2 or 128+N" gives {0, 2}.
  text = std::regex_replace(text, std::regex(R"(128\+N)"), "");
  std::set<int> numbers;
  const std::regex number(R"(\b\d+\b)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    numbers.insert(std::stoi(it->str()));
  }
  return numbers;
}

}  // namespace testsupport
