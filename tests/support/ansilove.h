// ansilove, an ANSI-art renderer that shares no code with ours: a second opinion on what
// the bytes we send look like.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Draws the art file into a PNG: by the file's SAUCE record when useSauce, otherwise with
// ansilove's defaults (8-pixel cells, no record read). Empty when it worked, otherwise the
// command that failed.
std::string RenderWithAnsilove(const std::filesystem::path& art, const std::filesystem::path& png,
                               bool useSauce);

}  // namespace testsupport
