// Recorded frames of the text screen, grouped by the key that led to them: what the
// terminal benchmark hands the ncurses reference to paint.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/display.h"
#include "console/text_screen.h"

namespace bench {

struct Frame {
  console::TextScreen screen;
  console::CursorState cursor;
};

// Group 0 is everything shown before the first key; group n what key n led to.
using FrameGroups = std::vector<std::vector<Frame>>;

// A file of: group count, then for each group its frame count and frames, each frame the
// 4000 screen bytes, cursor column, row and shape; counts and numbers as 32-bit words.
inline bool WriteFrames(const std::string& path, const FrameGroups& groups) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  auto word = [&](std::uint32_t value) { std::fwrite(&value, sizeof value, 1, file); };
  word(static_cast<std::uint32_t>(groups.size()));
  for (const auto& group : groups) {
    word(static_cast<std::uint32_t>(group.size()));
    for (const Frame& frame : group) {
      std::fwrite(frame.screen.bytes.data(), 1, frame.screen.bytes.size(), file);
      word(static_cast<std::uint32_t>(frame.cursor.column));
      word(static_cast<std::uint32_t>(frame.cursor.row));
      word(frame.cursor.shape);
    }
  }
  return std::fclose(file) == 0;
}

inline bool ReadFrames(const std::string& path, FrameGroups& groups) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = true;
  auto word = [&]() {
    std::uint32_t value = 0;
    ok = ok && std::fread(&value, sizeof value, 1, file) == 1;
    return value;
  };
  groups.resize(word());
  for (auto& group : groups) {
    group.resize(ok ? word() : 0);
    for (Frame& frame : group) {
      ok = ok && std::fread(frame.screen.bytes.data(), 1, frame.screen.bytes.size(), file) ==
                     frame.screen.bytes.size();
      frame.cursor.column = static_cast<int>(word());
      frame.cursor.row = static_cast<int>(word());
      frame.cursor.shape = static_cast<std::uint16_t>(word());
    }
  }
  std::fclose(file);
  return ok;
}

}  // namespace bench
