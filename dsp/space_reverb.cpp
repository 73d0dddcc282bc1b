#include "dsp/space_reverb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmorant::dsp {

namespace {

struct StageInfo {
    double length_ms;
    float gain;
};
// Stages 0 and 2 take the pre-delayed mid; 1 follows 0 and feeds the wet signal positively, 3
// follows 2 and feeds it negatively.
constexpr std::array<StageInfo, 4> kStages = {{{7.3, 0.58f}, {13.1, 0.51f}, {9.7, 0.55f}, {16.9, 0.49f}}};

// The buffers hold this rate's lengths from construction, so preparing at any common rate reuses
// their capacity.
constexpr double kReservedRate = 192000.0;

// About -500 dB in float: memories below it are set to zero, so a long silence never ends in
// denormal numbers.
float flushed(float v) {
    return std::abs(v) < 1e-25f ? 0.0f : v;
}
float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}
bool plus_zero(float v) {
    return std::bit_cast<std::uint32_t>(v) == 0;
}

std::int32_t stage_length(double rate, double ms) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(rate * ms / 1000.0)));
}
std::size_t predelay_size(double rate) {
    return static_cast<std::size_t>(0.081 * rate) + 4;
}

// Linear interpolation at position p of a circular line (the sample after the last is the first).
float read_at(std::vector<float> const& line, float p) {
    auto const n = static_cast<float>(line.size());
    while (p < 0.0f) p += n;
    auto i0 = static_cast<std::size_t>(p);
    if (i0 >= line.size()) i0 -= line.size();
    std::size_t const i1 = i0 + 1 == line.size() ? 0 : i0 + 1;
    // p is not negative here, so its whole part is the truncated index before the wrap.
    float const frac = p - static_cast<float>(static_cast<std::size_t>(p));
    return line[i0] + (line[i1] - line[i0]) * frac;
}

} // namespace

SpaceReverb::SpaceReverb() {
    predelay_.reserve(predelay_size(kReservedRate));
    for (std::size_t s = 0; s < stages_.size(); ++s)
        stages_[s].line.reserve(
            2 * static_cast<std::size_t>(stage_length(kReservedRate, kStages[s].length_ms)) + 4);
}

void SpaceReverb::prepare(double new_rate) {
    rate_ = std::max(new_rate, 1000.0);
    glide_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * rate_)));
    size_ = std::clamp(targets.size, 0.5f, 2.0f);
    decay_ = std::clamp(targets.decay, 0.0f, 100.0f);
    damping_ = std::clamp(targets.damping, 0.0f, 100.0f);
    predelay_ms_ = std::clamp(targets.predelay_ms, 0.0f, 80.0f);
    space_ = std::clamp(targets.space, 0.0f, 100.0f) / 100.0f;
    side_cut_ = std::clamp(targets.side_cut_hz, 0.0f, 400.0f);
    damping_cached_ = -1.0f;
    cut_cached_ = -1.0f;
    predelay_.assign(predelay_size(rate_), 0.0f);
    predelay_write_ = 0;
    for (std::size_t s = 0; s < stages_.size(); ++s) {
        Stage& stage = stages_[s];
        stage.length = stage_length(rate_, kStages[s].length_ms);
        stage.gain = kStages[s].gain;
        stage.line.assign(2 * static_cast<std::size_t>(stage.length) + 4, 0.0f);
        stage.write = 0;
        stage.damped = 0.0f;
    }
    x1_ = y1_ = x2_ = y2_ = 0.0f;
    rest_span_ = static_cast<std::int32_t>(predelay_.size());
    for (Stage const& stage : stages_)
        rest_span_ = std::max(rest_span_, static_cast<std::int32_t>(stage.line.size()));
    quiet_ = rest_span_;
}

void SpaceReverb::glide() {
    float const c = glide_;
    auto const rate = static_cast<float>(rate_);
    space_ += (std::clamp(targets.space, 0.0f, 100.0f) / 100.0f - space_) * c;
    side_cut_ += (std::clamp(targets.side_cut_hz, 0.0f, 400.0f) - side_cut_) * c;
    size_ += (std::clamp(targets.size, 0.5f, 2.0f) - size_) * c;
    decay_ += (std::clamp(targets.decay, 0.0f, 100.0f) - decay_) * c;
    damping_ += (std::clamp(targets.damping, 0.0f, 100.0f) - damping_) * c;
    predelay_ms_ += (std::clamp(targets.predelay_ms, 0.0f, 80.0f) - predelay_ms_) * c;
    if (damping_ != damping_cached_) {
        damping_cached_ = damping_;
        damping_coef_ = damping_ < 0.001f ? 0.0f
                                          : std::exp(-2.0f * std::numbers::pi_v<float> * 20000.0f *
                                                     std::pow(0.02f, damping_ / 100.0f) / rate);
    }
}

void SpaceReverb::rest_step() {
    // Every read is +0.0 and every weight at least +0.0: each stage, the wet sum and the side
    // filter give +0.0 and store +0.0 where +0.0 already is.
    predelay_write_ =
        predelay_write_ + 1 == static_cast<std::int32_t>(predelay_.size()) ? 0 : predelay_write_ + 1;
    for (Stage& stage : stages_)
        stage.write = stage.write + 1 == static_cast<std::int32_t>(stage.line.size()) ? 0 : stage.write + 1;
    if (side_cut_ >= 1.0f && side_cut_ != cut_cached_) {
        cut_cached_ = side_cut_;
        cut_coef_ = std::exp(-2.0f * std::numbers::pi_v<float> * side_cut_ / static_cast<float>(rate_));
    }
}

bool SpaceReverb::rests(float left, float right) const {
    return skip_silence && quiet_ >= rest_span_ && plus_zero(finite_or_zero(left)) &&
           plus_zero(finite_or_zero(right));
}

void SpaceReverb::rest(int samples) {
    for (int i = 0; i < samples; ++i) {
        float const before[] = {space_,       side_cut_,     size_,       decay_,    damping_,
                                predelay_ms_, damping_coef_, cut_cached_, cut_coef_, damping_cached_};
        glide();
        rest_step();
        float const after[] = {space_,       side_cut_,     size_,       decay_,    damping_,
                               predelay_ms_, damping_coef_, cut_cached_, cut_coef_, damping_cached_};
        // A step that moved no setting is the step of every later sample too: only the write
        // positions go on, and they go round their lines in closed form.
        if (std::memcmp(before, after, sizeof before) == 0) {
            advance_writes(samples - i - 1);
            return;
        }
    }
}

void SpaceReverb::advance_writes(int samples) {
    auto const wrap = [samples](std::int32_t& write, std::size_t size) {
        auto const length = static_cast<std::int64_t>(size);
        if (length > 0 && write >= 0 && write < length) {
            write = static_cast<std::int32_t>((write + std::int64_t{samples}) % length);
            return;
        }
        for (int i = 0; i < samples; ++i)
            write = write + 1 == static_cast<std::int32_t>(size) ? 0 : write + 1;
    };
    wrap(predelay_write_, predelay_.size());
    for (Stage& stage : stages_) wrap(stage.write, stage.line.size());
}

void SpaceReverb::process(float& left, float& right) {
    glide();
    auto const rate = static_cast<float>(rate_);
    float const l = finite_or_zero(left);
    float const r = finite_or_zero(right);
    if (skip_silence && quiet_ >= rest_span_ && plus_zero(l) && plus_zero(r)) {
        rest_step();
        left = 0.0f;
        right = 0.0f;
        return;
    }

    float const mid = (l + r) / 2.0f;
    float const side = (l - r) / 2.0f;

    auto const predelay_length = static_cast<std::int32_t>(predelay_.size());
    predelay_[static_cast<std::size_t>(predelay_write_)] = mid;
    float const pre = read_at(predelay_, static_cast<float>(predelay_write_) - predelay_ms_ * rate / 1000.0f);
    predelay_write_ = predelay_write_ + 1 == predelay_length ? 0 : predelay_write_ + 1;

    float const scale = 0.3f + 1.4f * decay_ / 100.0f;

    bool calm = plus_zero(mid);
    auto const run = [&](Stage& stage, float u) {
        float const d =
            read_at(stage.line, static_cast<float>(stage.write) - size_ * static_cast<float>(stage.length));
        float const e = damping_coef_ * stage.damped + (1.0f - damping_coef_) * d;
        stage.damped = flushed(e);
        float const g = std::clamp(stage.gain * scale, 0.0f, 0.95f);
        float const y = e - g * u;
        float const stored = flushed(u + g * y);
        stage.line[static_cast<std::size_t>(stage.write)] = stored;
        calm = calm && plus_zero(stored) && plus_zero(stage.damped);
        stage.write = stage.write + 1 == static_cast<std::int32_t>(stage.line.size()) ? 0 : stage.write + 1;
        return y;
    };
    float const out0 = finite_or_zero(run(stages_[0], pre));
    float const out1 = run(stages_[1], out0);
    float const out2 = finite_or_zero(run(stages_[2], pre));
    float const out3 = run(stages_[3], out2);
    float const wet = finite_or_zero(out1) - finite_or_zero(out3);

    float z = side + 0.5f * space_ * wet;
    if (side_cut_ >= 1.0f) {
        if (side_cut_ != cut_cached_) {
            cut_cached_ = side_cut_;
            cut_coef_ = std::exp(-2.0f * std::numbers::pi_v<float> * side_cut_ / rate);
        }
        float const h = cut_coef_;
        y1_ = flushed(finite_or_zero(h * (y1_ + z - x1_)));
        x1_ = z;
        y2_ = flushed(finite_or_zero(h * (y2_ + y1_ - x2_)));
        x2_ = y1_;
        z = y2_;
    } else {
        // All four memories follow the unfiltered side, y2 included: a stale second-stage output
        // would make the first filtered sample jump when the cut is switched on.
        x1_ = y1_ = x2_ = y2_ = z;
    }
    calm = calm && plus_zero(x1_) && plus_zero(y1_) && plus_zero(x2_) && plus_zero(y2_);
    quiet_ = calm ? std::min(quiet_ + 1, rest_span_) : 0;
    left = mid + z;
    right = mid - z;
}

} // namespace velmorant::dsp
