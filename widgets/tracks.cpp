/*
 * Splits a rectangle along one axis in three passes: add up the fixed sizes, gaps and weights,
 * share out what is left, then lay the tracks end to end. row() and column() only choose the axis.
 */
#include "widgets/tracks.h"

#include <cmath>
#include <cstddef>

namespace velmorant::ui {

std::vector<Rect> solve_tracks(const Rect& area, const std::vector<Track>& tracks, bool horizontal,
                               double gap) {
    std::vector<Rect> out;
    const std::size_t n = tracks.size();
    if (n == 0) return out;

    double reserved = static_cast<double>(n - 1) * gap;
    double total = 0.0;
    // Staying at n means that no track is flexible.
    std::size_t last_flex = n;
    for (std::size_t i = 0; i < n; ++i) {
        reserved += tracks[i].fixed;
        total += tracks[i].flex;
        if (tracks[i].flex > 0.0) last_flex = i;
    }
    const double extent = horizontal ? area.w : area.h;
    const double free = extent - reserved > 0.0 ? extent - reserved : 0.0;

    std::vector<double> sizes(n);
    double shared = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sizes[i] = tracks[i].fixed;
        if (tracks[i].flex > 0.0 && i != last_flex) {
            // Three tracks of weight 1 over a free 100 get 33, 33 and, as the last one, 34.
            sizes[i] = std::floor(tracks[i].flex * free / total);
            shared += sizes[i];
        }
    }
    // Replaces the track's fixed size, which remains counted in `reserved`.
    if (last_flex < n) sizes[last_flex] = free - shared;

    out.reserve(n);
    double position = horizontal ? area.x : area.y;
    for (std::size_t i = 0; i < n; ++i) {
        if (horizontal)
            out.push_back({position, area.y, sizes[i], area.h});
        else
            out.push_back({area.x, position, area.w, sizes[i]});
        position += sizes[i] + gap;
    }
    return out;
}

std::vector<Rect> row(const Rect& area, const std::vector<Track>& tracks, double gap) {
    return solve_tracks(area, tracks, true, gap);
}

std::vector<Rect> column(const Rect& area, const std::vector<Track>& tracks, double gap) {
    return solve_tracks(area, tracks, false, gap);
}

} // namespace velmorant::ui
