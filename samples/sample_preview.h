// What the editor shows of one sample reference: how loading it went, its length, its channels and
// a 160-column outline of its peaks. The editor fills one per reference on first request.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant::ui {

inline constexpr int kSamplePreviewColumns = 160;

struct SamplePeak {
    float min = 0.0f;
    float max = 0.0f;
};

struct SamplePreview {
    int status = 0; // a SampleLoad: 0 no reference, 1 loaded, 2 missing, 3 unreadable
    double seconds = 0.0;
    std::uint16_t channels = 0;
    std::array<SamplePeak, kSamplePreviewColumns> peaks{};
};

} // namespace velmorant::ui
