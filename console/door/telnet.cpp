#include "console/door/telnet.h"

namespace console {

namespace {

using namespace telnet;

// Options we perform ourselves, and options we let the client perform. BINARY both ways:
// code page 437 needs all eight bits.
constexpr bool WeDo(std::uint8_t option) {
  return option == OptionEcho || option == OptionSuppressGoAhead || option == OptionBinary;
}
constexpr bool TheyMay(std::uint8_t option) {
  return option == OptionSuppressGoAhead || option == OptionBinary || option == OptionNaws;
}

// A subnegotiation longer than this is nothing a door asked for: the rest is dropped.
constexpr std::size_t MaxSubnegotiationBytes = 64;

void Append(std::string& out, std::uint8_t command, std::uint8_t option) {
  out += static_cast<char>(Iac);
  out += static_cast<char>(command);
  out += static_cast<char>(option);
}

// A request to enable or disable an option on one side (ours: DO and DONT, answered WILL or
// WONT; theirs: WILL and WONT, answered DO or DONT). Each is answered once, and only when it
// changes the option's state, so that two ends never echo WILL and DO at each other (RFC
// 854's rule against negotiation loops); an option that side may not enable is refused.
template <typename OptionState>
void AnswerRequest(OptionState& state, bool enable, bool allowed, std::uint8_t yes, std::uint8_t no,
                   std::uint8_t option, std::string& replies) {
  if (enable && !allowed) {
    Append(replies, no, option);
  } else if (enable && !state.on) {
    if (!state.asked) Append(replies, yes, option);
    state.on = true;
  } else if (!enable && state.on) {
    state.on = false;
    if (!state.asked) Append(replies, no, option);
  }
  state.asked = false;
}

}  // namespace

std::string TelnetCodec::Offer() {
  std::string out;
  for (std::uint8_t option : {OptionEcho, OptionSuppressGoAhead}) {
    if (ours_[option].on || ours_[option].asked) continue;
    ours_[option].asked = true;
    Append(out, Will, option);
  }
  if (!theirs_[OptionNaws].on && !theirs_[OptionNaws].asked) {
    theirs_[OptionNaws].asked = true;
    Append(out, Do, OptionNaws);
  }
  return out;
}

void TelnetCodec::Negotiate(std::uint8_t command, std::uint8_t option, std::string& replies) {
  switch (command) {
    case Do:
      AnswerRequest(ours_[option], true, WeDo(option), Will, Wont, option, replies);
      break;
    case Dont:
      AnswerRequest(ours_[option], false, true, Will, Wont, option, replies);
      break;
    case Will:
      AnswerRequest(theirs_[option], true, TheyMay(option), Do, Dont, option, replies);
      break;
    case Wont:
      AnswerRequest(theirs_[option], false, true, Do, Dont, option, replies);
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
          sub_.clear();
          state_ = State::Sub;
        } else if (byte == Ip || byte == Brk) {
          data += '\x03';
          state_ = State::Data;
        } else {
          state_ = State::Data;  // NOP, GA, AYT and the rest: nothing a door acts on
        }
        break;
      case State::Option:
        Negotiate(command_, byte, replies);
        state_ = State::Data;
        break;
      case State::Sub:
        if (byte == Iac) {
          state_ = State::SubIac;
        } else if (sub_.size() < MaxSubnegotiationBytes) {
          sub_ += c;
        }
        break;
      case State::SubIac:
        if (byte == Se) {
          EndSubnegotiation();
          state_ = State::Data;
        } else {
          if (sub_.size() < MaxSubnegotiationBytes) sub_ += c;  // IAC IAC inside stays inside
          state_ = State::Sub;
        }
        break;
    }
  }
  return data;
}

// NAWS: the option, then width and height as 16-bit numbers, high byte first. Other
// subnegotiations answer options we refused; their contents are dropped.
void TelnetCodec::EndSubnegotiation() {
  if (sub_.size() != 5 || static_cast<std::uint8_t>(sub_[0]) != OptionNaws ||
      !theirs_[OptionNaws].on) {
    return;
  }
  auto number = [&](std::size_t at) {
    return static_cast<std::uint8_t>(sub_[at]) * 256 + static_cast<std::uint8_t>(sub_[at + 1]);
  };
  windowColumns_ = number(1);
  windowRows_ = number(3);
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
