/*
 * Turns clips into WAV bytes and back, and dumps the whole synthesised set into a folder.
 * write_wav() builds the complete file in memory with the put helpers and writes it in one go;
 * read_wav() reverses this with the get helpers, walking from chunk to chunk instead of assuming
 * fixed offsets. A write failure comes back as text, which export_sounds() logs and collects
 * before going on to the next clip.
 */
#include "platform/present/audio/wav_file.h"

#include "platform/core/log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

namespace rr {
namespace {

// Lowest byte first, as RIFF requires, whatever the host's byte order: 44100 (0xAC44) becomes 44
// AC 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
std::uint32_t get_u32(const unsigned char* p) {
  // The top byte is made unsigned before its shift, since 128 or more shifted by 24 would reach
  // the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t get_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::string write_wav(const std::filesystem::path& file, const AudioClip& clip) {
  const auto data_bytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
  std::string bytes;
  bytes.reserve(44 + data_bytes);
  bytes += "RIFF";
  // The RIFF size leaves out the first 8 of the 44 header bytes: 44100 samples make 88200 data
  // bytes, so this field holds 88236.
  put_u32(bytes, 36 + data_bytes);
  bytes += "WAVEfmt ";
  put_u32(bytes, 16);
  put_u16(bytes, 1);  // PCM
  put_u16(bytes, 1);  // mono
  put_u32(bytes, static_cast<std::uint32_t>(clip.sample_rate));
  put_u32(bytes, static_cast<std::uint32_t>(clip.sample_rate * 2));
  put_u16(bytes, 2);   // block align
  put_u16(bytes, 16);  // bits per sample
  bytes += "data";
  put_u32(bytes, data_bytes);
  for (float s : clip.samples) {
    // Clamping first keeps the result within 16 bits; 0.5 scales to 16383.5 and is stored as
    // 16384, and -1 as -32767.
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    put_u16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot open " + file.string() + " for writing";
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late failure such as a full disk shows in the
  // check that follows.
  out.close();
  if (!out) return "cannot write " + file.string();
  return {};
}

AudioClip read_wav(const std::filesystem::path& file) {
  AudioClip clip;
  clip.name = file.stem().string();
  std::ifstream in(file, std::ios::binary);
  if (!in) return clip;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return clip;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 12;
  bool format_ok = false;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = get_u32(p + at + 4);
    const std::size_t body = at + 8;
    // A chunk claiming more bytes than the file holds ends the walk, and the clip is returned
    // without samples.
    if (body + size > bytes.size()) break;
    if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
      format_ok = get_u16(p + body) == 1 && get_u16(p + body + 2) == 1 && get_u16(p + body + 14) == 16;
      clip.sample_rate = static_cast<int>(get_u32(p + body + 4));
    } else if (bytes.compare(at, 4, "data") == 0 && format_ok) {
      clip.samples.resize(size / 2);
      for (std::size_t i = 0; i < clip.samples.size(); ++i) {
        clip.samples[i] = static_cast<std::int16_t>(get_u16(p + body + 2 * i)) / 32767.0f;
      }
      return clip;
    }
    // Chunks start on even offsets, so an odd size is followed by one padding byte that the size
    // doesn't count.
    at = body + size + (size & 1);
  }
  return clip;
}

SoundExport export_sounds(const std::filesystem::path& folder) {
  SoundExport result;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    result.errors.push_back("sound export: cannot create folder " + folder.string() + ": " + error.message() +
                            "; nothing written");
    log::error("{}", result.errors.back());
    return result;
  }
  for (const AudioClip& clip : synthesise_all_clips()) {
    const auto file = folder / (clip.name + ".wav");
    if (std::string failure = write_wav(file, clip); !failure.empty()) {
      result.errors.push_back("sound export: " + failure + "; clip " + clip.name + " skipped");
      log::error("{}", result.errors.back());
      continue;
    }
    result.written.push_back(file);
  }
  log::info("sound export: {} clips written to {}", result.written.size(), folder.string());
  return result;
}

}  // namespace rr
