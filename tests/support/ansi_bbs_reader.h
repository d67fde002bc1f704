// Reads a door's byte stream as a BBS caller's terminal program would: code page 437 bytes,
// escape sequences, telnet commands taken out. It hands a UTF-8 terminal emulator the same
// picture, and keeps the cursor the way ANSI-BBS terminals do, wrapping as soon as column 80
// is written, to count the writes that would have scrolled the caller's screen.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

class AnsiBbsReader {
 public:
  // showsControlPictures: a BBS terminal program that shows the PC's pictures of the control
  // codes (but BEL, CR and LF); otherwise a VT-style client (PuTTY, telnet in a terminal),
  // to which every code below 0x20 and 0x7F is a control: they go to the emulator as they
  // are, and it acts on them.
  explicit AnsiBbsReader(bool telnet = false, bool showsControlPictures = true)
      : telnet_(telnet), showsControlPictures_(showsControlPictures) {}

  // The bytes as UTF-8 for libvterm; sequences cut short are finished by the next call.
  std::string Feed(std::string_view bytes);

  // Characters that went past column 80 of row 25, and line feeds there: each a scroll.
  int Scrolls() const { return scrolls_; }
  // Telnet commands the server sent (IAC ... triples and subnegotiations), as received.
  const std::string& TelnetCommands() const { return telnetCommands_; }

 private:
  void Sequence(std::string_view params, char final);
  void Advance();

  bool telnet_;
  bool showsControlPictures_;
  std::string pending_;
  int column_ = 1, row_ = 1;
  int scrolls_ = 0;
  std::string telnetCommands_;
};

}  // namespace testsupport
