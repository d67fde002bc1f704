// The show: title card and tone loop, starfield, comic panel.
#pragma once

#include <array>
#include <string_view>

#include "comicshow/machine/machine.h"

namespace comicshow {

inline constexpr std::string_view TitleText =
    "sTRAIGHT fROM tHE dEPTHS oF tHE zRT-47 sECRET hIDEOUT bAYBEE!";
inline constexpr std::string_view BrainText =
    "     This is your brain             This is your brain on zRT-47 bITCH";
inline constexpr std::string_view PanelCaption = "aT tHE quick-e-mart wITH tHE quick-e-mart d00d";
inline constexpr std::string_view LeftBookLabel = "comic";
inline constexpr std::string_view PointerCaption = "<<< --- anudda comic";
inline constexpr std::string_view RightBookLabel = "sPAWN";
inline constexpr std::string_view EndPrompt = "press enter to end...";

// "*" and four blanks, sixteen times: one border row of stars.
inline constexpr std::array<char, 80> StarPattern = [] {
  std::array<char, 80> pattern{};
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = i % 5 == 0 ? '*' : ' ';
  return pattern;
}();

struct NoteLine {
  int row;
  std::string_view text;
};

inline constexpr int ClosingNoteColumn = 30;
inline constexpr std::array<NoteLine, 14> ClosingNote{{
    {1, "wELL, tHIS pANEL cAME oUT oF a 3am sNACK rUN."},
    {2, "tHE d00d aT tHE cOUNTER wAS rEADING sPAWN aND"},
    {3, "wOULD nOT sELL mE a sODA uNTIL hE wAS dONE..."},
    {13, "i cODED hIM lINE bY lINE, iN oNE lONG sITTING, aS"},
    {14, "sTICKS aND cIRCLES, bECAUSE tHAT iS wHAT eGA aND"},
    {15, "mY aRT sKILLS aLLOW. hIS hEAD: nINE rINGS, aND"},
    {16, "oNE sKIPPED rING, sO hE lOOKS lIKE hE bUZZES."},
    {17, "tHE cOMIC oN tHE lEFT iS tHE oNE hE tOSSED aSIDE;"},
    {18, "tHE oNE oN tHE rIGHT iS tHE oNE hE wOULDNT sELL."},
    {19, "tHE mORAL: nEVER sHOP aFTER mIDNIGHT, aND nO"},
    {20, "mATTER wHAT, dO nOT aSK tHE quick-e-mart d00d fOR"},
    {21, "aNYTHING qUICK. gREETZ tO aLL oN vANTORNET wHO"},
    {22, "kEPT tHE lINES hOT wHILE i wAS oUT fOR cHIPS..."},
    {23, "-- tHE zRT!"},
}};

struct Box {
  int x1, y1, x2, y2, color;
};
struct Segment {
  int x1, y1, x2, y2;
};

inline constexpr std::array<Box, 6> TitleCardBoxes{{
    {0, 300, 640, 350, 3},     // ground strip
    {120, 200, 420, 300, 4},   // house wall
    {100, 170, 440, 200, 5},   // roof
    {250, 270, 290, 300, 6},   // door
    {208, 212, 229, 226, 15},  // left window
    {338, 212, 359, 226, 15},  // right window
}};

inline constexpr int StickFigureColor = 2;
inline constexpr std::array<Segment, 8> StickFigure{{
    {80, 300, 80, 260},    // left shin
    {140, 300, 140, 260},  // right shin
    {80, 260, 110, 220},   // left thigh
    {140, 260, 110, 220},  // right thigh
    {110, 220, 110, 100},  // body
    {110, 140, 50, 130},   // left upper arm
    {50, 130, 50, 100},    // left forearm
    {110, 140, 210, 100},  // right arm
}};

inline constexpr std::array<Box, 2> ComicBooks{{
    {25, 100, 75, 50, 3},
    {225, 160, 275, 60, 5},
}};

inline constexpr int HeadCenterX = 110;
inline constexpr int HeadCenterY = 78;
inline constexpr std::array<double, 10> HeadRadii{30.14, 29.14, 28.14, 26.14, 25.14,
                                                  24.14, 23.14, 22.14, 21.14, 20.14};

void ShowTitleCard(Machine& machine);
// Plays tones until a key is pressed; returns how many it played.
int RunToneLoop(Machine& machine);
void ShowStarfield(Machine& machine);
void ShowComicPanel(Machine& machine);
// The whole show; ends inside EndProgram.
[[noreturn]] void RunShow(Machine& machine);
// Runs the show to its end and returns the exit code it ended with.
int PlayShow(Machine& machine);

}  // namespace comicshow
