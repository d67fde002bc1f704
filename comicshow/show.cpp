/*
 * The scenes run in a fixed order on one Machine, drawing through its Screen and taking tone
 * values from its NextToneValue. No scene returns a status: the show ends when a ProgramEnd
 * exception, from EndProgram or from deeper in the machine, unwinds to PlayShow. That hands the
 * exit code to the machine's Finish.
 */
#include "comicshow/show.h"

#include <string_view>

#include "comicshow/machine/tone_table.h"

namespace comicshow {

namespace {

constexpr int ToneLoopTicks = 4;
constexpr int StarBeatTicks = 1;

constexpr int TunnelPasses = 5;
constexpr int SquaresPerTunnel = 150;
constexpr int BeatsPerPass = 10;
constexpr int StepsPerBeat = 5;

// From 1 the view is all 80 characters; from 5 it is the last 76, with its first star in the
// second place.
std::string_view StarPatternFrom(int firstCharacter) {
  // `firstCharacter` counts from 1, as the border is laid out in columns.
  return std::string_view(StarPattern.data(), StarPattern.size()).substr(firstCharacter - 1);
}

}  // namespace

void ShowTitleCard(Machine& machine) {
  Screen& screen = machine.Display();
  machine.MarkScreen("title");
  screen.ClearGraphicsScreen();
  screen.SetGraphicsMode();
  screen.SetDrawColors(1, 2);
  // Array order is painting order, so the door and windows must follow the wall they lie on.
  for (const Box& box : TitleCardBoxes) screen.FillBox(box.x1, box.y1, box.x2, box.y2, box.color);
  screen.LocateText(7, 6);
  screen.PrintLine(TitleText);
}

// The key is polled after each tone, so at least one tone is played and the result is never 0.
int RunToneLoop(Machine& machine) {
  int tonesPlayed = 0;
  for (;;) {
    const int value = machine.NextToneValue();
    machine.PlayTone(value + ToneValueOffsetHz, ToneLoopTicks);
    ++tonesPlayed;
    if (machine.PollKey()) return tonesPlayed;
  }
}

void ShowStarfield(Machine& machine) {
  Screen& screen = machine.Display();
  machine.MarkScreen("starfield");
  screen.ClearGraphicsScreen();
  screen.LocateText(25, 1);
  screen.PrintLine(BrainText);
  int x = 0;
  int c = 0;
  for (int pass = 1; pass <= TunnelPasses; ++pass) {
    for (int square = 1; square <= SquaresPerTunnel; ++square) {
      // x runs from 1 to 150 and starts again at 1 on the next pass. The box shrinks from
      // (301,1)-(599,299) to the single point (450,150).
      x = x % SquaresPerTunnel + 1;
      c = (c + 1) % 16;
      screen.FillBox(x + 300, x, 600 - x, 300 - x, c);
      // With c from 0 to 15 the line's colour runs from -2 to 13, so DrawLine is also given
      // negative values.
      screen.DrawLine(x + 10, x + 10, 300 - x, 300 - x, c - 2);
    }
    for (int beat = 1; beat <= BeatsPerPass; ++beat) {
      const int value = machine.NextToneValue();
      machine.PlayTone(value + ToneValueOffsetHz, StarBeatTicks);
      // Each step moves the stars one place anticlockwise: left along the top, down the left side,
      // right along the bottom and up the right side. On the right, step 1 has stars in rows 5,
      // 10, 15 and 20, step 2 in rows 4, 9, 14 and 19.
      for (int step = 1; step <= StepsPerBeat; ++step) {
        screen.LocateText(1, 1);
        screen.PrintText(StarPatternFrom(step));
        screen.LocateText(22, 1);
        screen.PrintText(StarPatternFrom(6 - step));
        for (int row = 2; row <= 21; ++row) {
          // This reuses the tunnel's colour counter. The last step and row leave (5 + 21) % 5 = 1,
          // so the next pass starts with colour 2.
          c = (step + row) % 5;
          const std::string_view star = c == 1 ? "*" : " ";
          screen.LocateText(row, 80);
          screen.PrintText(star);
          screen.LocateText(23 - row, 1);
          screen.PrintText(star);
        }
      }
    }
  }
}

void ShowComicPanel(Machine& machine) {
  Screen& screen = machine.Display();
  machine.MarkScreen("comic");
  screen.ClearGraphicsScreen();
  screen.SetGraphicsMode();
  screen.SetDrawColors(7, 8);
  screen.LocateText(1, 10);
  screen.PrintLine(PanelCaption);
  for (const Segment& line : StickFigure) {
    screen.DrawLine(line.x1, line.y1, line.x2, line.y2, StickFigureColor);
  }
  // Labels are printed after the books, or the fill would cover them. The second book has y1 = 160
  // and y2 = 60, so FillBox must take corners in either order.
  for (const Box& book : ComicBooks) {
    screen.FillBox(book.x1, book.y1, book.x2, book.y2, book.color);
  }
  screen.LocateText(6, 5);
  screen.PrintLine(LeftBookLabel);
  screen.LocateText(6, 35);
  screen.PrintLine(PointerCaption);
  screen.LocateText(10, 30);
  screen.PrintLine(RightBookLabel);
  for (double radius : HeadRadii) {
    screen.DrawCircle(HeadCenterX, HeadCenterY, radius, StickFigureColor);
  }
  screen.SetDrawColors(7);
  for (std::size_t i = 0; i < ClosingNote.size(); ++i) {
    screen.LocateText(ClosingNote[i].row, ClosingNoteColumn);
    if (i + 1 < ClosingNote.size()) {
      screen.PrintLine(ClosingNote[i].text);
    } else {
      screen.PrintText(ClosingNote[i].text);
    }
  }
  screen.SetDrawColors(4);
  screen.LocateText(24, 30);
  // The line typed is not used; the call holds the panel on screen until it returns.
  machine.ReadLine(EndPrompt);
}

void RunShow(Machine& machine) {
  ShowTitleCard(machine);
  RunToneLoop(machine);
  ShowStarfield(machine);
  ShowComicPanel(machine);
  machine.EndProgram();
}

// Nothing is returned after the try block because RunShow cannot return normally. Exceptions other
// than ProgramEnd pass through to the caller.
int PlayShow(Machine& machine) {
  try {
    RunShow(machine);
  } catch (const ProgramEnd& end) {
    return machine.Finish(end.exitCode);
  }
}

}  // namespace comicshow
