// The ".vlmrt" preset file: an FXP program file ("CcnK" / "FPCh", plug-in id "VLMR", one program)
// whose opaque chunk holds a format tag, the program index, optional author metadata and the patch
// blob. The header's integers are big-endian, the chunk's own integers little-endian.
// Both functions work only on caller-owned data and may run on any thread at once; they allocate.
#pragma once

#include "model/patch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmorant::fxp {

// The preset library reads whole files under this limit.
inline constexpr std::uint64_t kMaxPresetFileBytes = 4u * 1024u * 1024u;
inline constexpr std::size_t kNameFieldBytes = 28;
inline constexpr std::size_t kMaxAuthorBytes = 128;
inline constexpr std::int32_t kMaxProgram = 11;

// The reader's messages, shown to the user as they are.
inline constexpr char const* kIncompleteMessage = "The file is incomplete.";
inline constexpr char const* kForeignMessage = "It is not a preset of this plugin.";
inline constexpr char const* kOlderBankMessage = "This preset requires an unavailable older preset bank.";
inline constexpr char const* kUnknownFormatMessage = "This version of the plugin cannot read its format.";
inline constexpr char const* kAuthorDamagedMessage = "Its author metadata is damaged.";
inline constexpr char const* kSettingsDamagedMessage = "Its settings are damaged.";

// Tag "VLF9" with author metadata when the patch has an author, else "VLF8"; the program index is
// stored as given. The name field holds at most 27 bytes of the name, cut on a UTF-8 boundary, and
// the author at most 128 bytes. Empty only when memory runs out.
std::vector<std::uint8_t> encode(ui::Patch const& patch, std::int32_t program);

struct DecodedPreset {
    ui::Patch patch;
    std::int32_t program = 0; // 0..11
    bool valid = false;       // the other fields are meaningful only when set
};

// Decodes a whole file from [first, last). On failure `valid` is false and, when `error` is given,
// it receives the user-facing reason; on success `error` is left alone. The name and author of the
// patch are interned texts.
DecodedPreset decode_preset_file(std::uint8_t const* first, std::uint8_t const* last,
                                 std::string* error = nullptr);

} // namespace velmorant::fxp
