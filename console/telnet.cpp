#include "console/telnet.h"

namespace console {

namespace {

using namespace telnet;

// Options we perform ourselves, and options we let the client perform. BINARY both ways:
// code page 437 needs all eight bits.
constexpr bool WeDo(std::uint8_t option) {
  return option == OptionEcho || option == OptionSuppressGoAhead || option == OptionBinary;
}
constexpr bool TheyMay(std::uint8_t option) {
  return option == OptionSuppressGoAhead || option == OptionBinary;
}

void Append(std::string& out, std::uint8_t command, std::uint8_t option) {
  out += static_cast<char>(Iac);
  out += static_cast<char>(command);
  out += static_cast<char>(option);
}

}  // namespace

std::string TelnetCodec::Offer() {
  std::string out;
  for (std::uint8_t option : {OptionEcho, OptionSuppressGoAhead}) {
    if (ours_[option].on || ours_[option].asked) continue;
    ours_[option].asked = true;
    Append(out, Will, option);
  }
  return out;
}

// Each request is answered once, and only when it changes an option's state, so that two
// ends never echo WILL and DO at each other (RFC 854's rule against negotiation loops).
void TelnetCodec::Negotiate(std::uint8_t command, std::uint8_t option, std::string& replies) {
  OptionState& ours = ours_[option];
  OptionState& theirs = theirs_[option];
  switch (command) {
    case Do:
      if (!WeDo(option)) {
        Append(replies, Wont, option);
      } else if (!ours.on) {
        if (!ours.asked) Append(replies, Will, option);
        ours.on = true;
      }
      ours.asked = false;
      break;
    case Dont:
      if (ours.on) {
        ours.on = false;
        if (!ours.asked) Append(replies, Wont, option);
      }
      ours.asked = false;
      break;
    case Will:
      if (!TheyMay(option)) {
        Append(replies, Dont, option);
      } else if (!theirs.on) {
        if (!theirs.asked) Append(replies, Do, option);
        theirs.on = true;
      }
      theirs.asked = false;
      break;
    case Wont:
      if (theirs.on) {
        theirs.on = false;
        if (!theirs.asked) Append(replies, Dont, option);
      }
      theirs.asked = false;
      break;
    default:
      break;
  }
}

std::string TelnetCodec::Receive(std::string_view bytes, std::string& replies) {
  std::string data;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::Data:
        if (byte == Iac) {
          state_ = State::Iac;
        } else {
          data += c;
        }
        break;
      case State::Iac:
        if (byte == Iac) {
          data += c;  // a doubled IAC is the data byte 255
          state_ = State::Data;
        } else if (byte >= Will) {
          command_ = byte;
          state_ = State::Option;
        } else if (byte == Sb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, GA, AYT and the rest: nothing a door acts on
        }
        break;
      case State::Option:
        Negotiate(command_, byte, replies);
        state_ = State::Data;
        break;
      case State::Sub:
        // Subnegotiations answer options we refused; their contents are dropped.
        if (byte == Iac) state_ = State::SubIac;
        break;
      case State::SubIac:
        state_ = byte == Se ? State::Data : State::Sub;  // IAC IAC inside stays inside
        break;
    }
  }
  return data;
}

std::string TelnetCodec::Escape(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (char c : data) {
    out += c;
    if (static_cast<std::uint8_t>(c) == Iac) out += c;
  }
  return out;
}

}  // namespace console
