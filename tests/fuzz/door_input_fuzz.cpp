// What a door's caller sends, as any bytes: through the telnet codec and the key decoder,
// whole and in chunks (the first input byte picks the chunk sizes), with the same data,
// replies and keys either way; every event a key or Ctrl-Break; what the decoder holds back
// bounded. The same bytes as a drop file: read, or refused with a short message that holds no
// control byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/door/door_keys.h"
#include "console/door/drop_file.h"
#include "console/door/telnet.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using console::InputEvent;

struct Received {
  std::string data;
  std::string replies;
  std::vector<InputEvent> events;
};

void Take(Received& out, console::TelnetCodec& codec, console::DoorKeyDecoder& decoder,
          std::string_view bytes) {
  const std::string data = codec.Receive(bytes, out.replies);
  out.data += data;
  for (const InputEvent& event : decoder.Feed(data)) out.events.push_back(event);
  FUZZ_CHECK(decoder.PendingBytes() <= 66);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t chunking = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  Received whole;
  console::TelnetCodec wholeCodec;
  console::DoorKeyDecoder wholeDecoder;
  wholeCodec.Offer();
  Take(whole, wholeCodec, wholeDecoder, bytes);

  Received chunked;
  console::TelnetCodec chunkedCodec;
  console::DoorKeyDecoder chunkedDecoder;
  chunkedCodec.Offer();
  for (std::size_t at = 0, step = 0; at < bytes.size(); ++step) {
    const std::size_t length = 1 + ((chunking >> (step % 4 * 2)) & 3);
    Take(chunked, chunkedCodec, chunkedDecoder, bytes.substr(at, length));
    at += length;
  }
  FUZZ_CHECK(whole.data == chunked.data);
  FUZZ_CHECK(whole.replies == chunked.replies);
  FUZZ_CHECK(whole.events == chunked.events);
  for (const InputEvent& event : whole.events) {
    FUZZ_CHECK(event.kind == InputEvent::Kind::Key || event.kind == InputEvent::Kind::CtrlBreak);
  }
  for (const InputEvent& event : wholeDecoder.Expire()) {
    FUZZ_CHECK(event.kind == InputEvent::Kind::Key);
  }
  FUZZ_CHECK(!wholeDecoder.Waiting());
  FUZZ_CHECK(wholeCodec.WindowColumns() >= 0 && wholeCodec.WindowColumns() <= 65535);

  std::string error;
  const std::optional<console::DropFile> drop = console::ParseDropFile(bytes, error);
  if (!drop) {
    FUZZ_CHECK(!error.empty() && error.size() < 400);
    for (char c : error) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  } else {
    FUZZ_CHECK(!drop->secondsLeft || (*drop->secondsLeft >= 0 && *drop->secondsLeft <= 86400));
  }
  return 0;
}
