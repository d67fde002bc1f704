/*
 * Samples become a WAV output whose header needs the total count, so the header is settled last.
 * Add opens the output on first use, then either writes samples straight through behind 44
 * reserved bytes or gathers them in waiting_, as seekable_ decides. Finish fills in or writes the
 * header, flushes what waited and closes through RecordFile. The first failure stays in error_,
 * after which no further samples or header are written.
 */
#include "comicshow/record/wav_file.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "comicshow/machine/speaker.h"

namespace comicshow {

namespace {

// The RIFF header takes 12 bytes, the format chunk 24 and the data chunk's own header 8, which
// makes 44.
constexpr std::size_t HeaderBytes = 44;

// RIFF stores its numbers least significant byte first.
void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  // The lowest byte goes first: 0x1234 in two bytes is stored as 0x34, 0x12. `bytes` must not
  // exceed 4, the width of the shifted value.
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, HeaderBytes> Header(std::uint64_t sampleCount) {
  constexpr std::uint32_t channels = 1;
  constexpr std::uint32_t bitsPerSample = 16;
  constexpr std::uint32_t blockAlign = channels * bitsPerSample / 8;
  const auto dataBytes = static_cast<std::uint32_t>(sampleCount * blockAlign);
  std::array<std::uint8_t, HeaderBytes> header{
      'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0,   0,   0, 0, 0, 0,
      0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
  // A RIFF size leaves out the 8 bytes up to and including itself, hence 44 - 8 = 36. Three
  // samples give 6 data bytes and a size of 42 here.
  PutLittleEndian(&header[4], 36 + dataBytes, 4);
  PutLittleEndian(&header[16], 16, 4);  // the format chunk's size
  PutLittleEndian(&header[20], 1, 2);   // PCM
  PutLittleEndian(&header[22], channels, 2);
  PutLittleEndian(&header[24], SampleRateHz, 4);
  PutLittleEndian(&header[28], SampleRateHz * blockAlign, 4);
  PutLittleEndian(&header[32], blockAlign, 2);
  PutLittleEndian(&header[34], bitsPerSample, 2);
  PutLittleEndian(&header[40], dataBytes, 4);
  return header;
}

}  // namespace

WavWriter::WavWriter(std::string path) : path_(std::move(path)) {}

// Reads errno, so it has to be called straight after the failing call. A later failure doesn't
// replace the first.
void WavWriter::Fail() {
  if (!error_) error_ = errno;
}

// Tries to open just once; later calls only report whether an error is on record. Finish calls it
// too, so a sound without samples still gets a header.
bool WavWriter::Opened() {
  if (opened_) return !error_;
  opened_ = true;
  errno = 0;
  if (const int error = file_.Open(path_); error != 0) {
    error_ = error;
    return false;
  }
  std::FILE* stream = file_.Stream();
  // Each piece goes out in one write of its own, not copied into a buffer first.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // Being seekable is not enough: the position must also be 0, because Finish puts the header at
  // absolute offset 0. A pipe makes lseek return -1 and takes the waiting path.
  seekable_ = ::lseek(::fileno(stream), 0, SEEK_CUR) == 0;
  if (seekable_) {
    // Room for the header, written when the sizes are known.
    const std::array<std::uint8_t, HeaderBytes> placeholder{};
    if (std::fwrite(placeholder.data(), 1, placeholder.size(), stream) != placeholder.size()) {
      Fail();
    }
  }
  return !error_;
}

bool WavWriter::Write(std::span<const std::int16_t> samples) {
  // The samples' own bytes are the file's on a little-endian machine: written as they are.
  const void* data = samples.data();
  std::vector<std::uint8_t> swapped;
  if constexpr (std::endian::native != std::endian::little) {
    swapped.resize(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      PutLittleEndian(&swapped[2 * i], static_cast<std::uint16_t>(samples[i]), 2);
    }
    data = swapped.data();
  }
  // An empty span counts as success, since 0 elements written equals 0 asked for; Finish relies on
  // this when nothing waited.
  if (std::fwrite(data, 2, samples.size(), file_.Stream()) == samples.size()) return true;
  Fail();
  return false;
}

void WavWriter::Add(std::span<const std::int16_t> samples) {
  if (!Opened() || samples.empty()) return;
  sampleCount_ += samples.size();
  if (seekable_) {
    Write(samples);
  } else {
    waiting_.insert(waiting_.end(), samples.begin(), samples.end());
  }
}

std::optional<int> WavWriter::Finish() {
  if (Opened()) {
    const std::array<std::uint8_t, HeaderBytes> header = Header(sampleCount_);
    std::FILE* stream = file_.Stream();
    errno = 0;
    if (seekable_) {
      // Into its place at the start, in one call (the stream holds nothing unwritten).
      if (!error_ && ::pwrite(::fileno(stream), header.data(), header.size(), 0) !=
                         static_cast<ssize_t>(header.size())) {
        Fail();
      }
    } else {
      if (!error_ && std::fwrite(header.data(), 1, header.size(), stream) != header.size()) Fail();
      if (!error_) Write(waiting_);
    }
  }
  errno = 0;
  // Called even after an earlier failure, whose error then takes precedence over this one.
  if (const int error = file_.Finish(); error != 0 && !error_) error_ = error;
  return error_;
}

bool WriteWav(const std::string& path, std::span<const std::vector<std::int16_t>> pieces) {
  WavWriter wav(path);
  for (const std::vector<std::int16_t>& piece : pieces) wav.Add(piece);
  const std::optional<int> error = wav.Finish();
  if (error) errno = *error;
  return !error;
}

}  // namespace comicshow
