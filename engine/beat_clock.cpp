/*
 * Decides sample by sample whether a beat falls. sync_block stores the host's position and grid at
 * the block start, then step_beat_clock follows that grid or counts beats freely, and
 * run_silent_beat_clock takes a silent stretch in one loop. The lock, last position and last
 * boundary in HostSync carry over between blocks, so a grid line that already gave a beat does not
 * give another when the position wobbles.
 */
#include "engine/beat_clock.h"

#include <algorithm>
#include <cmath>

namespace velmorant {

void sync_block(BeatClock& clock, bool host_plays, double position, double b, double unit, double bar) {
    clock.unit = unit;
    HostSync& sync = clock.sync;
    if (host_plays && std::isfinite(position) && b > 0.0 && unit > 0.0 && std::isfinite(bar)) {
        if (sync.locked) {
            // beats_per_sample still holds the previous block's value here, so this must run
            // before the stores below. At 120 BPM and 48 kHz, 4 * b is about 0.00017 beats, so the
            // 0.02 floor sets the tolerance.
            double const expected = sync.last_seen + sync.beats_per_sample;
            if (std::fabs(position - expected) > std::max(4.0 * b, 0.02)) sync.locked = 0;
        }
        sync.valid = 1;
        sync.position = position;
        sync.beats_per_sample = b;
        // Compared before the old unit and bar are overwritten, because the cached cell was laid
        // on them.
        if (unit != sync.unit || bar != sync.bar) sync.cell_valid = 0;
        sync.unit = unit;
        sync.bar = bar;
    } else {
        sync.valid = 0;
        sync.locked = 0;
    }
}

namespace {

bool step_host(BeatClock& clock) {
    HostSync& sync = clock.sync;
    if (!sync.valid) return false;
    double const p = sync.position;
    sync.position = p + sync.beats_per_sample;
    double x = sync.cell_x;
    if (!sync.cell_valid || !(p >= sync.cell_low && p < sync.cell_high)) {
        // The 1e-7 counts a position just short of a line as on it: with bar 0 and unit 1,
        // 3.99999995 gives step 4.
        double const step = std::floor((p - sync.bar + 1e-7) / sync.unit);
        x = step * sync.unit + sync.bar;
        // Within a millionth of a step of its edges the rounding of the expression above is far
        // smaller than the distance to them (positions and bars below 1e5 beats, steps of at least
        // a sixty-fourth note): the same step comes out for every position in between.
        double const margin = 1e-6 * sync.unit;
        sync.cell_low = step * sync.unit + sync.bar - 1e-7 + margin;
        sync.cell_high = (step + 1.0) * sync.unit + sync.bar - 1e-7 - margin;
        sync.cell_x = x;
        sync.cell_valid = std::fabs(p) < 1e5 && std::fabs(sync.bar) < 1e5 && sync.unit >= 0.0625 &&
                                  sync.unit <= 16.0 && std::isfinite(step)
                              ? 1
                              : 0;
    }
    bool beat = false;
    if (sync.locked) {
        // The half-unit condition stops a small step back over a line from repeating its beat:
        // after a boundary at 4 with unit 1, x must exceed 4.5.
        beat = x > sync.last_seen + 1e-7 && x > sync.last_boundary + sync.unit / 2.0;
    } else {
        // After a start or jump, only a position within one sample past the line is a beat.
        // Otherwise the boundary is forgotten, so a jump backwards cannot block the next line.
        beat = p - x <= sync.beats_per_sample;
        if (!beat) sync.last_boundary = -1e300;
    }
    if (beat) sync.last_boundary = x;
    sync.locked = 1;
    sync.last_seen = p;
    return beat;
}

bool step_free(BeatClock& clock, double b) {
    double const unit = clock.unit;
    if (!(std::isfinite(b) && b > 0.0 && std::isfinite(unit) && unit > 0.0)) return false;
    double const c = clock.free_beats;
    if (c + 1e-9 >= unit) {
        // The overshoot carries into the next beat, so rounding to whole samples does not add up.
        // The max covers a count that passed only through the 1e-9 slack.
        clock.free_beats = b + std::max(c - unit, 0.0);
        return true;
    }
    clock.free_beats = c + b;
    return false;
}

} // namespace

bool step_beat_clock(BeatClock& clock, bool host_plays, bool sounding, double b) {
    if (!host_plays && !sounding) {
        clock.samples_since_beat = 1e18;
        return false;
    }
    bool const beat = host_plays ? step_host(clock) : step_free(clock, b);
    clock.samples_since_beat = beat ? 0.0 : clock.samples_since_beat + 1.0;
    return beat;
}

void run_silent_beat_clock(BeatClock& clock, bool host_plays, double b, int samples, double& beats,
                           double& beat_start, double& also) {
    // Stepped on copies, so that the loop keeps them in registers whatever the references alias.
    double counted = beats;
    double other = also;
    if (!host_plays) {
        // Zero samples must leave the clock untouched, as zero single steps would.
        if (samples > 0) clock.samples_since_beat = 1e18;
        for (int i = 0; i < samples; ++i) {
            counted += b;
            other += b;
        }
        beats = counted;
        also = other;
        return;
    }
    BeatClock stepped = clock;
    double start = beat_start;
    double since = stepped.samples_since_beat;
    for (int i = 0; i < samples; ++i) {
        bool const beat = step_host(stepped);
        since = beat ? 0.0 : since + 1.0;
        // Taken before b is added, so it is the count at the beat's own sample.
        if (beat) start = counted;
        counted += b;
        other += b;
    }
    stepped.samples_since_beat = since;
    clock = stepped;
    beats = counted;
    beat_start = start;
    also = other;
}

} // namespace velmorant
