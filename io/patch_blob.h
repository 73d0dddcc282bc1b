// The patch blob: the chunked little-endian stored form of a `ui::Patch`, payload of preset files and
// of the component state. It carries no version of its own; the container names it. The writer
// produces version 11, the reader accepts 7 to 11 (a higher number reads as 11).
// Both allocate, so they never run on the audio thread; they share no state and may run on any thread.
#pragma once

#include "io/reader.h"
#include "model/patch.h"

#include <cstdint>
#include <vector>

namespace velmorant::ui {

inline constexpr int kPatchBlobVersion = 11;
inline constexpr int kOldestPatchBlobVersion = 7;

// Writes every stored member as the patch holds it, limited only where the layout says so. Counts
// are bounded to the model's arrays, so even a patch that never passed the sanitisers is written
// without reading past them. Equal stored members give identical bytes (the pitch baker compares
// patches by their blobs). Empty only when memory runs out.
std::vector<std::uint8_t> write_patch(Patch const& patch);

// Reads a blob of the named version over `patch`: what that version does not carry (name, author,
// and older versions' missing sections) keeps the patch's value. Everything read is sanitised. On
// false the patch is left exactly as it was.
bool read_patch(Patch& patch, std::uint8_t const* data, std::uint64_t size, int version);

namespace io {

// The framed oscillator section alone (versions 8 and up).
void write_oscillators(Patch const& patch, std::vector<std::uint8_t>& out);
// False when the reader had failed before or fails during the section, on a record count above 1024,
// or on a record length that is negative or passes the end.
bool read_oscillators(Patch& patch, Reader& reader);
// The three fixed, unframed records of version 7; a short read only marks the reader failed.
void read_oscillators_v7(Patch& patch, Reader& reader);

} // namespace io
} // namespace velmorant::ui
