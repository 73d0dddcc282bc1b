// Outside bytes into the preset-file decoder. A refused file must come with one of the decoder's
// messages; an accepted one must encode to a file that decodes to the same program, name and
// author and encodes again to the same bytes.
#include "io/fxp.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool known_message(std::string const& text) {
    using namespace velmorant::fxp;
    for (char const* message : {kIncompleteMessage, kForeignMessage, kOlderBankMessage, kUnknownFormatMessage,
                                kAuthorDamagedMessage, kSettingsDamagedMessage}) {
        if (text == message) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    using velmorant::fxp::DecodedPreset;
    std::string error;
    auto decoded =
        std::make_unique<DecodedPreset>(velmorant::fxp::decode_preset_file(data, data + size, &error));
    if (!decoded->valid) {
        if (!known_message(error)) std::abort();
        return 0;
    }
    if (!error.empty() || decoded->program < 0 || decoded->program > 11) std::abort();
    if (std::strlen(decoded->patch.name) > 28 || std::strlen(decoded->patch.author) > 128) std::abort();

    std::vector<std::uint8_t> const file = velmorant::fxp::encode(decoded->patch, decoded->program);
    auto again = std::make_unique<DecodedPreset>(
        velmorant::fxp::decode_preset_file(file.data(), file.data() + file.size(), &error));
    if (!again->valid || again->program != decoded->program) std::abort();
    if (std::strcmp(again->patch.author, decoded->patch.author) != 0) std::abort();
    if (std::strncmp(again->patch.name, decoded->patch.name, std::strlen(again->patch.name)) != 0)
        std::abort();
    if (velmorant::fxp::encode(again->patch, again->program) != file) std::abort();
    return 0;
}
