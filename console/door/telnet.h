// The telnet protocol (RFC 854) as far as a door on a raw TCP connection needs it: the
// options a full-screen program wants (the server echoes, no go-ahead), answers to the
// client's own offers, commands taken out of the input and 255 doubled in the output.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

namespace telnet {
inline constexpr std::uint8_t Se = 240;
inline constexpr std::uint8_t Brk = 243;
inline constexpr std::uint8_t Ip = 244;
inline constexpr std::uint8_t Sb = 250;
inline constexpr std::uint8_t Will = 251;
inline constexpr std::uint8_t Wont = 252;
inline constexpr std::uint8_t Do = 253;
inline constexpr std::uint8_t Dont = 254;
inline constexpr std::uint8_t Iac = 255;

inline constexpr std::uint8_t OptionBinary = 0;           // RFC 856
inline constexpr std::uint8_t OptionEcho = 1;             // RFC 857
inline constexpr std::uint8_t OptionSuppressGoAhead = 3;  // RFC 858
inline constexpr std::uint8_t OptionNaws = 31;            // RFC 1073, the window's size
}  // namespace telnet

class TelnetCodec {
 public:
  // What the server says first: WILL ECHO, so the client stops echoing and sends each key
  // as typed, WILL SUPPRESS-GO-AHEAD, and DO NAWS, asking for the size of its window.
  std::string Offer();

  // Takes the telnet commands out of bytes received and returns the data; answers to the
  // client's requests are added to replies. A command cut short by the end of the bytes
  // is finished by the next call. Interrupt Process and Break, which a client sends for
  // the interrupt key in line mode, come out as Ctrl-C.
  std::string Receive(std::string_view bytes, std::string& replies);

  // Data as it goes on the wire: IAC doubled.
  static std::string Escape(std::string_view data);

  // Whether an option is on: ours (we do it) or the client's.
  bool OursOn(std::uint8_t option) const { return ours_[option].on; }
  bool TheirsOn(std::uint8_t option) const { return theirs_[option].on; }

  // Whether the client has said what it does about NAWS (refused it, or sent a size).
  bool WindowSizeSettled() const {
    return windowColumns_ > 0 ||
           (!theirs_[telnet::OptionNaws].on && !theirs_[telnet::OptionNaws].asked);
  }
  // The size the client last reported; 0 while it reported none (or 0, "not known").
  int WindowColumns() const { return windowColumns_; }
  int WindowRows() const { return windowRows_; }

 private:
  struct OptionState {
    bool on = false;
    bool asked = false;  // we sent WILL or DO and wait for the answer
  };
  enum class State { Data, Iac, Option, Sub, SubIac };

  void Negotiate(std::uint8_t command, std::uint8_t option, std::string& replies);
  void EndSubnegotiation();

  State state_ = State::Data;
  std::uint8_t command_ = 0;
  std::string sub_;  // the subnegotiation being received, IAC IAC undoubled
  int windowColumns_ = 0;
  int windowRows_ = 0;
  std::array<OptionState, 256> ours_{};
  std::array<OptionState, 256> theirs_{};
};

}  // namespace console
