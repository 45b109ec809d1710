#pragma once
// WAV files of synthesised clips: 16-bit PCM, mono, at the clip's sample rate. Used by
// `ringroad --export-sounds DIR` so people can listen to what the game plays, and by tests.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/present/audio/clip_synth.h"

namespace rr {

// Writes one clip. Returns an empty string on success, otherwise what went wrong (with the path).
std::string write_wav(const std::filesystem::path& file, const AudioClip& clip);

// Reads a file written by `write_wav` back (16-bit PCM mono only); empty samples on failure.
AudioClip read_wav(const std::filesystem::path& file);

struct SoundExport {
  std::vector<std::filesystem::path> written;  // one "<clip name>.wav" per clip
  std::vector<std::string> errors;             // one line per clip that could not be written
};

// Synthesises every clip and writes it as "<name>.wav" into `folder` (created when missing).
// Each failure is logged and listed; the other clips are still written.
SoundExport export_sounds(const std::filesystem::path& folder);

}  // namespace rr
