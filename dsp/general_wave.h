// The formula waveforms of SUB and BLEND oscillators, band-limited for the phase increment they
// are played at: harmonic series stop below 0.48 of the rate, edges get a polyBLEP correction.
// Pure functions, shared with the editor's waveform preview; safe on the audio thread.
#pragma once

namespace velmorant::dsp {

// Waveform indexes of the "WAVEFORM" menu.
inline constexpr int kWaveSine = 0;
inline constexpr int kWaveTriangle = 1;
inline constexpr int kWaveSaw = 2;
inline constexpr int kWaveSquare = 3;
inline constexpr int kWaveSubBlend = 4; // "SUB SINE / BLEND"
inline constexpr int kWaveSawBlend = 5; // "INIT SAW / BLEND"
inline constexpr int kWaveRoundedSine = 6;
inline constexpr int kWavePulse = 7; // sounds as the square

// One sample -1..1 of waveform `kind` at `phase` 0..1 for a phase increment `step` (frequency /
// rate). `shape` 0..1 is read by the two blend waves only. Kinds outside 0..6 play the square.
double general_wave(int kind, double phase, double step, double shape);

// The polyBLEP residual of a rising unit edge at phase 0, seen at `phase` 0..1, for an edge
// smoothed over `step` of phase on each side (0 outside that window). Subtracting it from a naive
// saw rounds the saw's fall; adding and subtracting it at two edges smooths a pulse.
double saw_blep(double phase, double step);

// A SUB oscillator's waveform: index 4 is a sine thickened by its third harmonic (while it fits),
// index 5 a 25 % pulse; every other index is `general_wave` without shape.
double sub_wave(int index, double phase, double step);

} // namespace velmorant::dsp
