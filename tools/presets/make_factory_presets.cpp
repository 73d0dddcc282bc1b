// Writes the factory preset library: every sound below as a ".vlmrt" file in its folder, named by
// the preset file rules (the file name is what the library shows). Each sound is one small
// function so it can be read, changed and rebuilt; the comment above it says what it is for.
// A CLIPPER closes every rack that can drive its signal hot. The patch levels level the library,
// so that stepping through a folder does not jump: every sustained sound's held note plays at
// about -24 dBFS RMS over its first second and every percussive one (its held note gone below
// -60 dBFS within two seconds) peaks at about -8 dBFS, each at its ideal note, and no note of
// the audition peaks above -1.5 dBFS. The values come from velmorant_audition_table, which
// prints for each preset the change that puts it on its class median. A sound whose rack is
// linear at its level takes the change in its patch level; a sound whose rack drives a
// saturator, a distortion or the ceiling takes it in `output_trim` after the rack (the patch
// level scales the rack's input and would change the drive too). Either way a change moves that
// sound by exactly that much and nothing else. After a change to a sound, run the table and add
// the printed change to that sound's level or trim.
//
//   make_factory_presets OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "browser/preset_library.h"
#include "browser/preset_names.h"
#include "io/fxp.h"
#include "tools/presets/preset_builder.h"

namespace velmorant::ui {
namespace {

constexpr Segment kCurve = Segment::Curve;
constexpr Segment kLinear = Segment::Linear;
constexpr Segment kSCurve = Segment::SCurve;
constexpr Segment kHold = Segment::Hold;

using Osc = OscKind;
using Mod = ModuleType;

// ---------------------------------------------------------------------------------------------
// Shapes and rack pieces the sounds share.

// A one-shot hit: full at the note, falling to silence at `end` of the shape; a negative curve
// falls fast at first (a percussive decay), a positive one holds the body and then drops.
int32_t hit(PresetBuilder& b, float beats, float end, float curve) {
    return b.add_shape(Timing::Once, beats, {{0.0f, 1.0f, curve, kCurve}, {end, 0.0f}});
}

// Attack, decay and a level held for as long as the key is down.
int32_t held(PresetBuilder& b, float beats, float attack, float decay, float sustain) {
    return b.add_shape(
        Timing::Once, beats,
        {{0.0f, 0.0f, -0.5f, kCurve}, {attack, 1.0f, -0.6f, kCurve}, {attack + decay, sustain}});
}

// A slow rise over the whole shape that then stays open.
int32_t rise(PresetBuilder& b, float beats) {
    return b.add_shape(Timing::Once, beats, {{0.0f, 0.0f, 0.3f, kSCurve}, {1.0f, 1.0f}});
}

// A triangle that loops, for vibrato, sweeps and wobbles (route it bipolar for vibrato).
int32_t wave_loop(PresetBuilder& b, float beats) {
    return b.add_shape(Timing::Loop, beats,
                       {{0.0f, 0.0f, 0.0f, kSCurve}, {0.5f, 1.0f, 0.0f, kSCurve}, {1.0f, 0.0f}});
}

// Sixteenth-note gate pattern over one beat: `pattern` bit i opens step i of four.
int32_t gate4(PresetBuilder& b, unsigned pattern, float open) {
    auto y = [&](int step) { return (pattern >> step) & 1u ? 1.0f : 0.0f; };
    return b.add_shape(Timing::Loop, 1.0f,
                       {{0.0f, y(0), 0.0f, kHold},
                        {open * 0.25f, 0.0f, 0.0f, kHold},
                        {0.25f, y(1), 0.0f, kHold},
                        {0.25f + open * 0.25f, 0.0f, 0.0f, kHold},
                        {0.5f, y(2), 0.0f, kHold},
                        {0.5f + open * 0.25f, 0.0f, 0.0f, kHold},
                        {0.75f, y(3), 0.0f, kHold},
                        {0.75f + open * 0.25f, 0.0f, 0.0f, kHold}});
}

// The last module of a rack: keeps hot peaks under the ceiling with a soft knee.
void ceiling(PresetBuilder& b, float drive_db = 0.0f, float ceiling_db = -1.0f) {
    b.add_module(Mod::Clipper, {drive_db, ceiling_db, -6.0f});
}

// The last module of a rack whose clipping stages leave an offset, or whose sound the library is
// levelled after: clipping a wave whose halves differ (a pulse, two saws a fifth apart, a
// tanh-coloured bass) moves the mean of the output off zero, and a 25 % pulse carries one from
// the start; a 10 Hz low cut takes it out and leaves every note the library plays untouched. The
// patch level scales the rack's input, so on a rack that drives a saturator, a distortion or the
// ceiling it changes the drive as well as the loudness: such a sound is levelled here instead, by
// `gain_db` in a high shelf at 10 Hz, which is a plain gain (within 0.15 dB from 32 Hz up) after
// everything that shapes the sound.
void output_trim(PresetBuilder& b, float gain_db = 0.0f) {
    ModuleData& eq = b.add_module(Mod::Eq);
    b.band(eq, 0, kLowCut, 10.0f, 0.0f, 0.7071f);
    if (gain_db != 0.0f) b.band(eq, 1, kHighShelf, 10.0f, gain_db, 0.7071f);
}

// An EQ that removes rumble below `low_hz` and returns itself for more bands.
ModuleData& clean_eq(PresetBuilder& b, float low_hz) {
    ModuleData& eq = b.add_module(Mod::Eq);
    b.band(eq, 0, kLowCut, low_hz, 0.0f, 0.7071f);
    return eq;
}

// Stereo room after a mono voice: the reverb lives in the side signal, the low end stays mono.
void room(PresetBuilder& b, float amount, float size, float decay, float damping) {
    b.add_module(Mod::Space, {amount, size, decay, damping, 8.0f, 200.0f});
}

// ---------------------------------------------------------------------------------------------
// KICKS A: tuned sine kicks with a pitch drop; "Kick" is the sound every new instance starts with.

struct KickSpec {
    const char* name;
    int32_t key; // the kick's fundamental
    int32_t bpm;
    float drop_st;      // pitch drop at the attack
    float drop_ms;      // how fast the drop settles
    float length_beats; // amplitude shape length
    float end;          // where the body has died away
    float body_curve;   // > 0 holds the body longer, < 0 a shorter, snappier tail
    int32_t wave;       // body waveform
    float click;        // level of the short bright attack layer
    float drive;        // SATURATOR drive %
    int32_t dist_mode;  // -1 none, else DISTORTION mode (0 saturator, 1 tube, 2 hard clip)
    float dist_drive;
    float low_boost_db; // bell at the fundamental
    float room;         // SPACE amount %
    float level_db;     // patch level
    float trim_db;      // output trim, for the kicks whose drive the level would change
};

constexpr KickSpec kKicks[] = {
    // The default: a clean, round club kick that sits on A1 and leaves room for a bass.
    {"Kick", 33, 124, 30.0f, 45.0f, 1.0f, 0.6f, 0.35f, kSine, 0.25f, 18.0f, -1, 0.0f, 2.0f, 0.0f, 3.7f, 0.0f},
    // Long, low sub tail for trap and halftime grooves.
    {"Sub Kick", 29, 140, 24.0f, 60.0f, 2.0f, 0.8f, 0.5f, kSine, 0.1f, 10.0f, -1, 0.0f, 3.0f, 0.0f, 2.8f,
     0.0f},
    // Short and forward: a fast drop and a strong click for house.
    {"Punch Kick", 34, 126, 36.0f, 30.0f, 1.0f, 0.4f, 0.2f, kRoundedSine, 0.45f, 30.0f, -1, 0.0f, 2.0f, 0.0f,
     6.0f, -2.3f},
    // Very short, for busy techno patterns.
    {"Tight Kick", 36, 130, 30.0f, 25.0f, 1.0f, 0.28f, -0.3f, kSine, 0.35f, 25.0f, -1, 0.0f, 0.0f, 0.0f, 3.3f,
     0.0f},
    // Slow drop and a blooming body, eighties drum machine style.
    {"Boom Kick", 31, 100, 20.0f, 90.0f, 2.0f, 0.7f, 0.3f, kSine, 0.0f, 12.0f, 1, 30.0f, 4.0f, 0.0f, 6.0f,
     -4.3f},
    // Distorted and gritty, for industrial and hard techno.
    {"Dirty Kick", 33, 140, 34.0f, 40.0f, 1.0f, 0.55f, 0.3f, kTriangle, 0.3f, 0.0f, 0, 70.0f, 1.0f, 0.0f,
     6.0f, -7.2f},
    // Mostly click with a small body: cuts through dense mixes.
    {"Click Kick", 38, 128, 40.0f, 20.0f, 1.0f, 0.3f, -0.2f, kSine, 0.7f, 20.0f, -1, 0.0f, 0.0f, 0.0f, 6.0f,
     -3.4f},
    // Deep and long, with a gentle drop for dub and deep house.
    {"Deep Kick", 28, 118, 18.0f, 70.0f, 2.0f, 0.65f, 0.4f, kSine, 0.05f, 8.0f, -1, 0.0f, 4.0f, 0.0f, 2.0f,
     0.0f},
    // Hard-clipped body, for gabber and hard dance.
    {"Hard Kick", 35, 150, 38.0f, 35.0f, 1.0f, 0.6f, 0.5f, kRoundedSine, 0.3f, 0.0f, 2, 60.0f, 2.0f, 0.0f,
     6.0f, -8.5f},
    // A kick in a small room: the tail widens into the sides.
    {"Room Kick", 33, 122, 28.0f, 45.0f, 1.0f, 0.5f, 0.2f, kSine, 0.2f, 15.0f, -1, 0.0f, 2.0f, 30.0f, 4.2f,
     0.0f},
};

PresetBuilder kick(const KickSpec& k) {
    PresetBuilder b(k.name, k.key, k.bpm);
    const int32_t body = b.add_osc(Osc::Sub, k.wave, 1.0f);
    b.pitch_envelope(k.drop_st, 0.0f, k.drop_ms, 0.0f);
    b.amp(hit(b, k.length_beats, k.end, k.body_curve), body);
    if (k.click > 0.0f) {
        // Two octaves up with its own very short decay; it rides the same pitch drop.
        const int32_t click = b.add_osc(Osc::Sub, kTriangle, k.click);
        b.osc(click).octave = 2.0f;
        b.amp(hit(b, 1.0f, 0.04f, -0.8f), click);
    }
    ModuleData& eq = clean_eq(b, 22.0f);
    if (k.low_boost_db > 0.0f)
        b.band(eq, 1, kBell, 440.0f * std::exp2((k.key - 69) / 12.0f), k.low_boost_db, 1.2f);
    b.band(eq, 2, kHighCut, 12000.0f, 0.0f, 0.7071f);
    if (k.drive > 0.0f) b.add_module(Mod::Saturator, {k.drive});
    if (k.dist_mode >= 0) b.add_module(Mod::Distortion, {k.dist_drive, static_cast<float>(k.dist_mode)});
    if (k.room > 0.0f) room(b, k.room, 0.7f, 30.0f, 50.0f);
    ceiling(b);
    if (k.trim_db != 0.0f) output_trim(b, k.trim_db);
    b.level(k.level_db);
    return b;
}

// ---------------------------------------------------------------------------------------------
// BASS

// Pure sub: a sine with a touch of rounded harmonics so it survives small speakers.
PresetBuilder sub_bass() {
    PresetBuilder b("Sub Bass", 36, 140);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.85f);
    const int32_t h = b.add_osc(Osc::Sub, kRoundedSine, 0.25f);
    const int32_t env = held(b, 1.0f, 0.02f, 0.3f, 0.9f);
    b.amp(env, s);
    b.amp(env, h);
    b.add_module(Mod::TubeSaturator, {20.0f});
    ModuleData& eq = clean_eq(b, 25.0f);
    b.band(eq, 1, kHighCut, 900.0f, 0.0f, 0.7071f);
    ceiling(b);
    output_trim(b, -12.9f);
    b.level(5.0f);
    return b;
}

// Two detuned saws beating against each other under a slowly breathing low-pass.
PresetBuilder reese_bass() {
    PresetBuilder b("Reese Bass", 38, 174);
    const int32_t a = b.add_osc(Osc::Sub, kSaw, 0.5f);
    const int32_t c = b.add_osc(Osc::Sub, kSaw, 0.5f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.5f);
    b.osc(a).fine = -14.0f;
    b.osc(c).fine = 14.0f;
    b.osc(s).octave = -1.0f;
    const int32_t env = held(b, 1.0f, 0.01f, 0.2f, 1.0f);
    for (int32_t o : {a, c, s}) b.amp(env, o);
    ModuleData& eq = clean_eq(b, 28.0f);
    b.band(eq, 1, kHighCut, 500.0f, 0.0f, 1.4f);
    b.route_band(wave_loop(b, 4.0f), eq, 1, BandParam::Freq, 0.5f);
    b.add_module(Mod::Saturator, {35.0f});
    b.add_module(Mod::Flanger, {25.0f, 3.0f, 0.4f});
    ceiling(b);
    output_trim(b, -8.7f);
    b.level(3.0f);
    return b;
}

// A short saw whose filter snaps shut: the classic plucked house bass.
PresetBuilder pluck_bass() {
    PresetBuilder b("Pluck Bass", 36, 124);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.8f);
    const int32_t sub = b.add_osc(Osc::Sub, kSine, 0.5f);
    b.osc(sub).octave = -1.0f;
    const int32_t amp = hit(b, 1.0f, 0.5f, -0.4f);
    b.amp(amp, saw);
    b.amp(amp, sub);
    ModuleData& eq = clean_eq(b, 30.0f);
    b.band(eq, 1, kHighCut, 180.0f, 0.0f, 2.0f);
    b.route_band(hit(b, 1.0f, 0.3f, -0.8f), eq, 1, BandParam::Freq, 0.85f);
    b.add_module(Mod::Saturator, {25.0f});
    ceiling(b);
    output_trim(b, -4.6f);
    b.level(4.0f);
    return b;
}

// Dubstep wobble: the blend of an INIT SAW / BLEND oscillator and a low-pass move every half beat.
PresetBuilder wobble_bass() {
    PresetBuilder b("Wobble Bass", 31, 140);
    const int32_t w = b.add_osc(Osc::Blend, kInitSawBlend, 0.7f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.55f);
    const int32_t env = held(b, 1.0f, 0.01f, 0.1f, 1.0f);
    b.amp(env, w);
    b.amp(env, s);
    const int32_t wob = b.add_shape(Timing::Loop, 1.0f,
                                    {{0.0f, 0.0f, 0.0f, kSCurve},
                                     {0.25f, 1.0f, 0.0f, kSCurve},
                                     {0.5f, 0.0f, 0.0f, kSCurve},
                                     {0.75f, 1.0f, 0.0f, kSCurve},
                                     {1.0f, 0.0f}});
    b.route_osc(wob, w, OscParam::Blend, 1.0f);
    ModuleData& eq = clean_eq(b, 25.0f);
    b.band(eq, 1, kHighCut, 150.0f, 0.0f, 3.0f);
    b.route_band(wob, eq, 1, BandParam::Freq, 0.8f);
    b.add_module(Mod::Distortion, {35.0f, 0.0f});
    ceiling(b, 2.0f);
    output_trim(b, -12.8f);
    b.level(2.0f);
    return b;
}

// A hollow square with a sine underneath, filtered warm: eighties synth-pop bass.
PresetBuilder square_bass() {
    PresetBuilder b("Square Bass", 36, 118);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.55f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.5f);
    b.osc(q).high_cut = 1800.0f;
    const int32_t env = held(b, 1.0f, 0.01f, 0.35f, 0.7f);
    b.amp(env, q);
    b.amp(env, s);
    b.route_osc(hit(b, 1.0f, 0.4f, -0.6f), q, OscParam::HighCut, 0.35f);
    clean_eq(b, 30.0f);
    ceiling(b);
    b.level(-7.4f);
    return b;
}

// The growl table swept by a looping shape: a talking, mid-range bass.
PresetBuilder growl_bass() {
    PresetBuilder b("Growl Bass", 33, 150);
    const int32_t g = b.add_osc(Osc::Wavetable, kTableGrowl, 0.8f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.45f);
    b.osc(s).octave = -1.0f;
    const int32_t env = held(b, 1.0f, 0.01f, 0.1f, 1.0f);
    b.amp(env, g);
    b.amp(env, s);
    const int32_t talk = b.add_shape(Timing::Loop, 2.0f,
                                     {{0.0f, 0.1f, 0.0f, kSCurve},
                                      {0.375f, 0.9f, 0.0f, kSCurve},
                                      {0.5f, 0.3f, 0.0f, kSCurve},
                                      {0.75f, 1.0f, 0.0f, kSCurve},
                                      {1.0f, 0.1f}});
    b.route_osc(talk, g, OscParam::WtPosition, 1.0f);
    clean_eq(b, 30.0f);
    b.add_module(Mod::Saturator, {45.0f});
    b.add_module(Mod::Phaser, {30.0f, 45.0f, 40.0f});
    ceiling(b, 2.0f);
    output_trim(b, -8.4f);
    b.level(2.0f);
    return b;
}

// A resonant low-pass squelch driven into distortion: a 303-flavoured line.
PresetBuilder acid_bass() {
    PresetBuilder b("Acid Bass", 36, 132);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.75f);
    b.amp(held(b, 1.0f, 0.005f, 0.45f, 0.6f), saw);
    ModuleData& eq = clean_eq(b, 35.0f);
    b.band(eq, 1, kHighCut, 250.0f, 0.0f, 6.0f);
    b.route_band(hit(b, 1.0f, 0.45f, -0.7f), eq, 1, BandParam::Freq, 0.7f);
    b.add_module(Mod::Distortion, {40.0f, 1.0f});
    ceiling(b, 1.0f);
    output_trim(b, -9.1f);
    b.level(2.0f);
    return b;
}

// Tube-driven saw and square for rock and electro lines.
PresetBuilder drive_bass() {
    PresetBuilder b("Drive Bass", 36, 128);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.5f);
    const int32_t sq = b.add_osc(Osc::Sub, kSquare, 0.35f);
    b.osc(sq).octave = -1.0f;
    const int32_t env = held(b, 1.0f, 0.01f, 0.25f, 0.8f);
    b.amp(env, saw);
    b.amp(env, sq);
    ModuleData& eq = clean_eq(b, 35.0f);
    b.band(eq, 1, kHighCut, 2500.0f, 0.0f, 0.7071f);
    b.add_module(Mod::TubeSaturator, {60.0f});
    b.add_module(Mod::HardClip, {20.0f});
    ceiling(b);
    output_trim(b, -12.6f);
    b.level(0.0f);
    return b;
}

// A sine that bends into each note: bouncy and elastic.
PresetBuilder rubber_bass() {
    PresetBuilder b("Rubber Bass", 38, 110);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.9f);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.3f);
    b.osc(t).octave = 1.0f;
    b.pitch_envelope(7.0f, 0.0f, 90.0f, 0.0f);
    const int32_t env = hit(b, 1.0f, 0.7f, 0.4f);
    b.amp(env, s);
    b.amp(env, t);
    b.add_module(Mod::Saturator, {30.0f});
    ceiling(b);
    b.level(3.1f);
    return b;
}

// The first frames of the sine-to-saw table, opened a little by each note.
PresetBuilder deep_bass() {
    PresetBuilder b("Deep Bass", 31, 120);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableSineToSaw, 0.9f);
    b.osc(w).wt_position = 0.05f;
    b.amp(held(b, 1.0f, 0.02f, 0.4f, 0.85f), w);
    b.route_osc(hit(b, 1.0f, 0.5f, -0.5f), w, OscParam::WtPosition, 0.3f);
    clean_eq(b, 25.0f);
    b.add_module(Mod::TubeSaturator, {25.0f});
    ceiling(b);
    output_trim(b, -9.8f);
    b.level(5.0f);
    return b;
}

// A narrow 25 % pulse with its high cut opening per note: nasal and funky.
PresetBuilder pulse_bass() {
    PresetBuilder b("Pulse Bass", 36, 112);
    const int32_t p = b.add_osc(Osc::Sub, 5, 0.6f);
    b.osc(p).high_cut = 400.0f;
    b.amp(held(b, 1.0f, 0.005f, 0.3f, 0.65f), p);
    b.route_osc(hit(b, 1.0f, 0.35f, -0.6f), p, OscParam::HighCut, 0.6f);
    clean_eq(b, 30.0f);
    b.add_module(Mod::Saturator, {20.0f});
    ceiling(b);
    b.level(-1.3f);
    return b;
}

// Short saw stab with the chord resonator ringing a minor chord over it.
PresetBuilder stab_bass() {
    PresetBuilder b("Stab Bass", 36, 126);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.7f);
    b.amp(hit(b, 1.0f, 0.3f, -0.3f), saw);
    ModuleData& eq = clean_eq(b, 40.0f);
    b.band(eq, 1, kHighCut, 3000.0f, 0.0f, 0.7071f);
    b.add_module(Mod::ChordResonator, {1.0f, 1.0f, 0.0f, 60.0f, 0.0f, 35.0f, 120.0f, 0.0f, 0.0f, 0.0f});
    ceiling(b);
    b.level(4.8f);
    return b;
}

// ---------------------------------------------------------------------------------------------
// LEADS

// Three detuned saws, wide and bright: the supersaw-style lead.
PresetBuilder saw_lead() {
    PresetBuilder b("Saw Lead", 64, 128);
    const int32_t env = held(b, 1.0f, 0.02f, 0.3f, 0.85f);
    for (float detune : {-12.0f, 0.0f, 12.0f}) {
        const int32_t o = b.add_osc(Osc::Sub, kSaw, 0.35f);
        b.osc(o).fine = detune;
        b.amp(env, o);
    }
    clean_eq(b, 120.0f);
    b.add_module(Mod::Flanger, {20.0f, 2.5f, 0.3f});
    room(b, 45.0f, 1.2f, 50.0f, 40.0f);
    ceiling(b);
    b.level(-0.4f);
    return b;
}

// A plain square with a delayed vibrato: chiptune and eighties solos.
PresetBuilder square_lead() {
    PresetBuilder b("Square Lead", 67, 120);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.6f);
    b.amp(held(b, 1.0f, 0.01f, 0.2f, 0.8f), q);
    const int32_t vib = wave_loop(b, 1.0f);
    b.route_osc(vib, q, OscParam::Fine, 0.35f, 0.0f, true);
    clean_eq(b, 150.0f);
    room(b, 25.0f, 1.0f, 30.0f, 60.0f);
    ceiling(b);
    b.level(-5.2f);
    return b;
}

// The hard-sync table swept by every note: a biting, tearing lead.
PresetBuilder sync_lead() {
    PresetBuilder b("Sync Lead", 64, 130);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableSyncSweep, 0.7f);
    b.amp(held(b, 1.0f, 0.01f, 0.2f, 0.9f), w);
    b.route_osc(b.add_shape(Timing::Once, 2.0f, {{0.0f, 1.0f, -0.6f, kCurve}, {1.0f, 0.2f}}), w,
                OscParam::WtPosition, 1.0f);
    clean_eq(b, 150.0f);
    b.add_module(Mod::Saturator, {25.0f});
    room(b, 30.0f, 1.0f, 40.0f, 50.0f);
    ceiling(b);
    b.level(-1.6f);
    return b;
}

// A singing lead whose vowel opens from "oo" to "ah" and back every two beats.
PresetBuilder vowel_lead() {
    PresetBuilder b("Vowel Lead", 62, 110);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableVowel, 0.75f);
    b.amp(held(b, 1.0f, 0.05f, 0.2f, 0.9f), w);
    b.route_osc(wave_loop(b, 2.0f), w, OscParam::WtPosition, 0.8f);
    b.route_osc(wave_loop(b, 1.0f), w, OscParam::Fine, 0.25f, 0.0f, true);
    clean_eq(b, 120.0f);
    room(b, 40.0f, 1.3f, 55.0f, 45.0f);
    ceiling(b);
    b.level(2.2f);
    return b;
}

// Triangle and sine, slow attack: a flute-like, gentle lead.
PresetBuilder soft_lead() {
    PresetBuilder b("Soft Lead", 72, 96);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.6f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.35f);
    b.osc(s).octave = 1.0f;
    const int32_t env = held(b, 1.0f, 0.12f, 0.2f, 0.85f);
    b.amp(env, t);
    b.amp(env, s);
    b.route_osc(wave_loop(b, 1.0f), t, OscParam::Fine, 0.2f, 0.0f, true);
    room(b, 50.0f, 1.4f, 60.0f, 55.0f);
    ceiling(b);
    b.level(-2.8f);
    return b;
}

// Saw through hard distortion with a resonant peak: loud, aggressive and upfront.
PresetBuilder screamer_lead() {
    PresetBuilder b("Screamer", 64, 140);
    const int32_t a = b.add_osc(Osc::Sub, kSaw, 0.5f);
    const int32_t c = b.add_osc(Osc::Sub, kSaw, 0.4f);
    b.osc(c).semitone = 7.0f;
    const int32_t env = held(b, 1.0f, 0.01f, 0.1f, 1.0f);
    b.amp(env, a);
    b.amp(env, c);
    ModuleData& eq = clean_eq(b, 200.0f);
    b.band(eq, 1, kBell, 2200.0f, 8.0f, 2.0f);
    b.band(eq, 2, kHighCut, 7000.0f, 0.0f, 0.7071f);
    b.add_module(Mod::Distortion, {75.0f, 2.0f});
    ceiling(b);
    output_trim(b, -20.3f);
    b.level(-4.0f);
    return b;
}

// Each note slides up an octave into place: a portamento-style lead.
PresetBuilder slide_lead() {
    PresetBuilder b("Slide Lead", 60, 124);
    const int32_t s = b.add_osc(Osc::Blend, kSubSineBlend, 0.7f);
    b.osc(s).blend = 0.8f;
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.25f);
    const int32_t env = held(b, 1.0f, 0.02f, 0.2f, 0.9f);
    b.amp(env, s);
    b.amp(env, saw);
    b.pitch_shape(12.0f, 1.0f, false, {{0.0f, 0.0f, -0.7f, kCurve}, {0.25f, 0.5f}});
    clean_eq(b, 120.0f);
    room(b, 35.0f, 1.1f, 45.0f, 50.0f);
    ceiling(b);
    b.level(3.0f);
    return b;
}

// A thin pulse lead with a fast vibrato, like an old home computer.
PresetBuilder chip_lead() {
    PresetBuilder b("Chip Lead", 72, 150);
    const int32_t p = b.add_osc(Osc::Sub, 5, 0.55f);
    b.amp(held(b, 1.0f, 0.005f, 0.15f, 0.75f), p);
    b.route_osc(wave_loop(b, 1.0f), p, OscParam::Semitone, 0.04f, 0.0f, true);
    ceiling(b);
    output_trim(b);
    b.level(-2.5f);
    return b;
}

// The driven-sine table, brighter at the start of each note: a clean, cutting lead.
PresetBuilder bright_lead() {
    PresetBuilder b("Bright Lead", 67, 128);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableDrivenSine, 0.7f);
    b.osc(w).wt_position = 0.4f;
    const int32_t o = b.add_osc(Osc::Sub, kSaw, 0.2f);
    b.osc(o).octave = 1.0f;
    const int32_t env = held(b, 1.0f, 0.01f, 0.25f, 0.85f);
    b.amp(env, w);
    b.amp(env, o);
    b.route_osc(hit(b, 1.0f, 0.5f, -0.5f), w, OscParam::WtPosition, 0.5f);
    clean_eq(b, 180.0f);
    b.add_module(Mod::Phaser, {35.0f, 60.0f, 30.0f});
    room(b, 30.0f, 1.0f, 40.0f, 40.0f);
    ceiling(b);
    b.level(-1.8f);
    return b;
}

// A smooth mono lead with a slow vibrato, for melodies over pads.
PresetBuilder mono_lead() {
    PresetBuilder b("Mono Lead", 60, 100);
    const int32_t a = b.add_osc(Osc::Sub, kSaw, 0.45f);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.3f);
    b.osc(q).octave = -1.0f;
    b.osc(a).high_cut = 3500.0f;
    b.osc(q).high_cut = 2500.0f;
    const int32_t env = held(b, 1.0f, 0.03f, 0.3f, 0.85f);
    b.amp(env, a);
    b.amp(env, q);
    b.route_osc(b.add_shape(Timing::Loop, 1.0f,
                            {{0.0f, 0.5f, 0.0f, kSCurve},
                             {0.25f, 1.0f, 0.0f, kSCurve},
                             {0.75f, 0.0f, 0.0f, kSCurve},
                             {1.0f, 0.5f}}),
                a, OscParam::Fine, 0.25f, 0.0f, true);
    clean_eq(b, 100.0f);
    room(b, 35.0f, 1.2f, 50.0f, 50.0f);
    ceiling(b);
    b.level(-1.7f);
    return b;
}

// ---------------------------------------------------------------------------------------------
// PLUCKS

// A bright saw pluck with a snapping filter: the everyday melodic pluck.
PresetBuilder pluck() {
    PresetBuilder b("Pluck", 60, 124);
    const int32_t a = b.add_osc(Osc::Sub, kSaw, 0.5f);
    const int32_t c = b.add_osc(Osc::Sub, kSaw, 0.4f);
    b.osc(c).fine = 9.0f;
    b.adsr(a, 1.0f, 0.0f, 380.0f, 0.0f);
    b.adsr(c, 1.0f, 0.0f, 380.0f, 0.0f);
    ModuleData& eq = clean_eq(b, 150.0f);
    b.band(eq, 1, kHighCut, 500.0f, 0.0f, 1.2f);
    b.route_band(hit(b, 1.0f, 0.3f, -0.8f), eq, 1, BandParam::Freq, 0.8f);
    room(b, 45.0f, 1.2f, 50.0f, 40.0f);
    ceiling(b);
    b.level(-1.2f);
    return b;
}

// Bell table with a long ringing tail.
PresetBuilder bell_pluck() {
    PresetBuilder b("Bell Pluck", 72, 110);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableBell, 0.7f);
    b.osc(w).wt_position = 0.8f;
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.35f);
    b.osc(s).octave = 1.0f;
    b.adsr(w, 1.0f, 0.0f, 900.0f, 0.0f);
    b.adsr(s, 1.0f, 0.0f, 300.0f, 0.0f);
    b.route_osc(hit(b, 1.0f, 0.6f, -0.5f), w, OscParam::WtPosition, -0.5f, 0.2f);
    clean_eq(b, 200.0f);
    room(b, 55.0f, 1.5f, 65.0f, 35.0f);
    ceiling(b);
    b.level(4.2f);
    return b;
}

// A glassy sine pair a twelfth apart, short and crystalline.
PresetBuilder glass_pluck() {
    PresetBuilder b("Glass Pluck", 76, 120);
    const int32_t a = b.add_osc(Osc::Sub, kSine, 0.6f);
    const int32_t c = b.add_osc(Osc::Sub, kSine, 0.3f);
    b.osc(c).octave = 1.0f;
    b.osc(c).semitone = 7.0f;
    b.adsr(a, 0.0f, 0.0f, 500.0f, 0.0f);
    b.adsr(c, 0.0f, 0.0f, 180.0f, 0.0f);
    b.add_module(Mod::Flanger, {30.0f, 1.5f, 0.5f});
    room(b, 60.0f, 1.6f, 60.0f, 30.0f);
    ceiling(b);
    b.level(6.8f);
    return b;
}

// Sine and triangle with a tiny pitch knock: a wooden mallet percussion.
PresetBuilder marimba() {
    PresetBuilder b("Marimba", 67, 100);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.7f);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.25f);
    b.osc(t).octave = 2.0f;
    b.adsr(s, 0.0f, 0.0f, 450.0f, 0.0f);
    b.adsr(t, 0.0f, 0.0f, 60.0f, 0.0f);
    b.pitch_envelope(1.0f, 0.0f, 25.0f, 0.0f);
    room(b, 35.0f, 0.9f, 40.0f, 50.0f);
    ceiling(b);
    b.level(5.6f);
    return b;
}

// A soft triangle harp pluck with a long decay.
PresetBuilder harp() {
    PresetBuilder b("Harp", 64, 90);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.6f);
    const int32_t s = b.add_osc(Osc::Sub, kRoundedSine, 0.3f);
    b.osc(s).octave = 1.0f;
    b.adsr(t, 2.0f, 0.0f, 1400.0f, 0.0f);
    b.adsr(s, 2.0f, 0.0f, 500.0f, 0.0f);
    clean_eq(b, 120.0f);
    room(b, 55.0f, 1.4f, 60.0f, 50.0f);
    ceiling(b);
    b.level(7.0f);
    return b;
}

// A square through a fast-closing high cut: a plucked string with a nasal bite.
PresetBuilder string_pluck() {
    PresetBuilder b("String Pluck", 62, 116);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.55f);
    b.osc(q).high_cut = 600.0f;
    b.adsr(q, 0.0f, 0.0f, 600.0f, 0.0f);
    b.route_osc(hit(b, 1.0f, 0.2f, -0.8f), q, OscParam::HighCut, 0.7f);
    clean_eq(b, 150.0f);
    room(b, 35.0f, 1.0f, 45.0f, 45.0f);
    ceiling(b);
    b.level(3.2f);
    return b;
}

// The chord resonator rings a major seventh around every short saw hit: instant chords.
PresetBuilder chord_pluck() {
    PresetBuilder b("Chord Pluck", 60, 122);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.6f);
    b.adsr(saw, 0.0f, 0.0f, 250.0f, 0.0f);
    ModuleData& eq = clean_eq(b, 150.0f);
    b.band(eq, 1, kHighCut, 4000.0f, 0.0f, 0.7071f);
    b.add_module(Mod::ChordResonator, {3.0f, 1.0f, 0.0f, 85.0f, 0.0f, 70.0f, 150.0f, 0.0f, 12.0f, 0.0f});
    room(b, 40.0f, 1.2f, 50.0f, 40.0f);
    ceiling(b);
    b.level(1.7f);
    return b;
}

// A percussive wavetable mallet with a fast bright attack.
PresetBuilder mallet() {
    PresetBuilder b("Mallet", 69, 108);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableTriangleToReed, 0.8f);
    b.adsr(w, 0.0f, 0.0f, 350.0f, 0.0f);
    b.route_osc(hit(b, 1.0f, 0.15f, -0.7f), w, OscParam::WtPosition, 1.0f);
    room(b, 40.0f, 1.0f, 45.0f, 40.0f);
    ceiling(b);
    b.level(5.9f);
    return b;
}

// The digital table's scattered partials in a tight pluck: metallic and modern.
PresetBuilder digi_pluck() {
    PresetBuilder b("Digi Pluck", 64, 128);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableDigital, 0.75f);
    b.osc(w).wt_position = 0.3f;
    b.adsr(w, 0.0f, 0.0f, 280.0f, 0.0f);
    b.route_osc(hit(b, 1.0f, 0.25f, -0.5f), w, OscParam::WtPosition, 0.7f);
    clean_eq(b, 200.0f);
    b.add_module(Mod::Phaser, {40.0f, 70.0f, 50.0f});
    room(b, 35.0f, 1.1f, 45.0f, 40.0f);
    ceiling(b);
    b.level(4.0f);
    return b;
}

// Rounded sine pluck, soft and warm for lo-fi chords.
PresetBuilder soft_pluck() {
    PresetBuilder b("Soft Pluck", 60, 85);
    const int32_t s = b.add_osc(Osc::Sub, kRoundedSine, 0.7f);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.25f);
    b.osc(t).fine = 6.0f;
    b.adsr(s, 3.0f, 0.0f, 700.0f, 0.0f);
    b.adsr(t, 3.0f, 0.0f, 700.0f, 0.0f);
    b.add_module(Mod::TubeSaturator, {20.0f});
    room(b, 45.0f, 1.3f, 55.0f, 60.0f);
    ceiling(b);
    b.level(7.0f);
    return b;
}

// ---------------------------------------------------------------------------------------------
// PADS: slow shapes over four beats and a wide room.

// Warm detuned saws under a gentle low-pass that opens with the swell.
PresetBuilder warm_pad() {
    PresetBuilder b("Warm Pad", 57, 90);
    const int32_t env = held(b, 4.0f, 0.35f, 0.3f, 0.85f);
    for (float detune : {-10.0f, 10.0f}) {
        const int32_t o = b.add_osc(Osc::Sub, kSaw, 0.4f);
        b.osc(o).fine = detune;
        b.amp(env, o);
    }
    ModuleData& eq = clean_eq(b, 100.0f);
    b.band(eq, 1, kHighCut, 600.0f, 0.0f, 0.9f);
    b.route_band(rise(b, 4.0f), eq, 1, BandParam::Freq, 0.4f);
    b.add_module(Mod::Phaser, {30.0f, 50.0f, 30.0f});
    room(b, 70.0f, 1.8f, 75.0f, 50.0f);
    ceiling(b);
    b.level(3.3f);
    return b;
}

// Bell partials slowly rising out of sines: a shimmering glass pad.
PresetBuilder glass_pad() {
    PresetBuilder b("Glass Pad", 64, 80);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableBell, 0.6f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.35f);
    b.osc(s).octave = 1.0f;
    const int32_t env = held(b, 4.0f, 0.4f, 0.2f, 0.9f);
    b.amp(env, w);
    b.amp(env, s);
    b.route_osc(wave_loop(b, 4.0f), w, OscParam::WtPosition, 0.8f, 0.1f);
    b.add_module(Mod::Flanger, {35.0f, 5.0f, 0.6f});
    room(b, 80.0f, 2.0f, 80.0f, 35.0f);
    ceiling(b);
    b.level(1.8f);
    return b;
}

// A choir-like vowel pad drifting between "oo" and "ah".
PresetBuilder choir_pad() {
    PresetBuilder b("Choir Pad", 60, 84);
    const int32_t a = b.add_osc(Osc::Wavetable, kTableVowel, 0.5f);
    const int32_t c = b.add_osc(Osc::Wavetable, kTableVowel, 0.4f);
    b.osc(c).fine = 12.0f;
    const int32_t env = held(b, 4.0f, 0.3f, 0.2f, 0.9f);
    b.amp(env, a);
    b.amp(env, c);
    const int32_t drift = wave_loop(b, 4.0f);
    b.route_osc(drift, a, OscParam::WtPosition, 0.5f, 0.1f);
    b.route_osc(drift, c, OscParam::WtPosition, -0.5f, 0.6f);
    clean_eq(b, 120.0f);
    room(b, 75.0f, 1.8f, 75.0f, 45.0f);
    ceiling(b);
    b.level(4.5f);
    return b;
}

// Ensemble strings: three saws with a slow phaser sweep.
PresetBuilder string_pad() {
    PresetBuilder b("String Pad", 60, 96);
    const int32_t env = held(b, 4.0f, 0.25f, 0.2f, 0.9f);
    for (float detune : {-8.0f, 0.0f, 8.0f}) {
        const int32_t o = b.add_osc(Osc::Sub, kSaw, 0.3f);
        b.osc(o).fine = detune;
        b.osc(o).high_cut = 5000.0f;
        b.amp(env, o);
    }
    clean_eq(b, 150.0f);
    ModuleData& ph = b.add_module(Mod::Phaser, {50.0f, 40.0f, 40.0f});
    b.route_module(wave_loop(b, 4.0f), ph, 0, 0.3f);
    room(b, 70.0f, 1.7f, 70.0f, 45.0f);
    ceiling(b);
    b.level(2.3f);
    return b;
}

// Drawbars pulled out as the chord swells: an organ that becomes a pad.
PresetBuilder organ_pad() {
    PresetBuilder b("Organ Pad", 60, 100);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableDrawbars, 0.7f);
    b.amp(held(b, 2.0f, 0.2f, 0.1f, 1.0f), w);
    b.route_osc(rise(b, 4.0f), w, OscParam::WtPosition, 0.9f, 0.1f);
    b.add_module(Mod::Flanger, {30.0f, 4.0f, 0.3f});
    room(b, 60.0f, 1.5f, 60.0f, 50.0f);
    ceiling(b);
    b.level(-1.0f);
    return b;
}

// A dark, filtered square and sine drone for tension and cinematic beds.
PresetBuilder dark_pad() {
    PresetBuilder b("Dark Pad", 48, 70);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.45f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.5f);
    b.osc(q).high_cut = 500.0f;
    b.osc(s).octave = -1.0f;
    const int32_t env = held(b, 4.0f, 0.5f, 0.2f, 0.9f);
    b.amp(env, q);
    b.amp(env, s);
    b.route_osc(wave_loop(b, 4.0f), q, OscParam::HighCut, 0.3f);
    room(b, 75.0f, 2.0f, 80.0f, 70.0f);
    ceiling(b);
    b.level(-0.7f);
    return b;
}

// The comb table scanned back and forth: a pad that never stands still.
PresetBuilder motion_pad() {
    PresetBuilder b("Motion Pad", 57, 110);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableComb, 0.6f);
    const int32_t c = b.add_osc(Osc::Wavetable, kTableComb, 0.4f);
    b.osc(c).octave = 1.0f;
    const int32_t env = held(b, 4.0f, 0.3f, 0.2f, 0.9f);
    b.amp(env, w);
    b.amp(env, c);
    b.route_osc(wave_loop(b, 2.0f), w, OscParam::WtPosition, 0.9f);
    b.route_osc(wave_loop(b, 3.0f), c, OscParam::WtPosition, 0.9f);
    clean_eq(b, 120.0f);
    room(b, 65.0f, 1.6f, 70.0f, 45.0f);
    ceiling(b);
    b.level(-2.3f);
    return b;
}

// A sustained saw fed through the chord resonator: one key plays a minor ninth chord.
PresetBuilder chord_pad() {
    PresetBuilder b("Chord Pad", 57, 90);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.45f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.3f);
    const int32_t env = held(b, 4.0f, 0.3f, 0.2f, 0.9f);
    b.amp(env, saw);
    b.amp(env, s);
    ModuleData& eq = clean_eq(b, 120.0f);
    b.band(eq, 1, kHighCut, 2500.0f, 0.0f, 0.7071f);
    b.add_module(Mod::ChordResonator, {5.0f, 1.0f, 0.0f, 80.0f, 0.0f, 75.0f, 150.0f, 1.0f, 20.0f, 0.0f});
    room(b, 70.0f, 1.7f, 70.0f, 45.0f);
    ceiling(b);
    b.level(0.8f);
    return b;
}

// High, breathy sines with a slow shimmer: air on top of a mix.
PresetBuilder air_pad() {
    PresetBuilder b("Air Pad", 72, 80);
    const int32_t a = b.add_osc(Osc::Sub, kSine, 0.45f);
    const int32_t c = b.add_osc(Osc::Sub, kTriangle, 0.3f);
    b.osc(c).octave = 1.0f;
    b.osc(c).fine = 7.0f;
    const int32_t env = held(b, 4.0f, 0.5f, 0.2f, 0.9f);
    b.amp(env, a);
    b.amp(env, c);
    b.route_osc(wave_loop(b, 2.0f), c, OscParam::Level, -0.5f, 0.0f, true);
    b.add_module(Mod::Flanger, {40.0f, 6.0f, 0.7f});
    room(b, 85.0f, 2.0f, 85.0f, 30.0f);
    ceiling(b);
    b.level(4.0f);
    return b;
}

// Saws with a band that sweeps up and down over four beats.
PresetBuilder sweep_pad() {
    PresetBuilder b("Sweep Pad", 60, 100);
    const int32_t env = held(b, 4.0f, 0.3f, 0.2f, 0.9f);
    for (float detune : {-15.0f, 15.0f}) {
        const int32_t o = b.add_osc(Osc::Sub, kSaw, 0.4f);
        b.osc(o).fine = detune;
        b.amp(env, o);
    }
    ModuleData& eq = clean_eq(b, 100.0f);
    b.band(eq, 1, kHighCut, 400.0f, 0.0f, 3.0f);
    b.route_band(wave_loop(b, 4.0f), eq, 1, BandParam::Freq, 0.8f);
    room(b, 70.0f, 1.8f, 70.0f, 40.0f);
    ceiling(b);
    b.level(-0.7f);
    return b;
}

// ---------------------------------------------------------------------------------------------
// KEYS

// A tine electric piano: sine body, bell overtone that fades fast, a little tube warmth.
PresetBuilder electric_piano() {
    PresetBuilder b("Electric Piano", 60, 92);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.7f);
    const int32_t bell = b.add_osc(Osc::Wavetable, kTableBell, 0.25f);
    b.osc(bell).octave = 1.0f;
    b.osc(bell).wt_position = 0.6f;
    b.adsr(s, 2.0f, 0.0f, 1800.0f, 0.25f);
    b.adsr(bell, 0.0f, 0.0f, 250.0f, 0.0f);
    b.add_module(Mod::TubeSaturator, {25.0f});
    ModuleData& ph = b.add_module(Mod::Phaser, {25.0f, 45.0f, 20.0f});
    b.route_module(wave_loop(b, 2.0f), ph, 0, 0.2f);
    room(b, 35.0f, 1.1f, 45.0f, 55.0f);
    ceiling(b);
    b.level(-3.4f);
    return b;
}

// A drawbar organ with all pipes out and a fast flanger as a rotary hint.
PresetBuilder organ() {
    PresetBuilder b("Organ", 60, 120);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableDrawbars, 0.75f);
    b.osc(w).wt_position = 0.75f;
    b.amp(held(b, 1.0f, 0.01f, 0.01f, 1.0f), w);
    ModuleData& fl = b.add_module(Mod::Flanger, {35.0f, 2.0f, 0.2f});
    b.route_module(wave_loop(b, 1.0f), fl, 1, 0.15f, 0.0f, true);
    b.add_module(Mod::TubeSaturator, {30.0f});
    room(b, 30.0f, 1.0f, 40.0f, 50.0f);
    ceiling(b);
    b.level(-0.5f);
    return b;
}

// A funky clavinet: a pulse with a quickly closing high cut.
PresetBuilder clav() {
    PresetBuilder b("Clav", 60, 104);
    const int32_t p = b.add_osc(Osc::Sub, 5, 0.6f);
    b.osc(p).high_cut = 1200.0f;
    b.adsr(p, 0.0f, 0.0f, 400.0f, 0.15f);
    b.route_osc(hit(b, 1.0f, 0.15f, -0.8f), p, OscParam::HighCut, 0.6f);
    clean_eq(b, 120.0f);
    b.add_module(Mod::Phaser, {30.0f, 55.0f, 40.0f});
    ceiling(b);
    b.level(4.1f);
    return b;
}

// A toy piano: bell partials with a short, tinny decay.
PresetBuilder toy_piano() {
    PresetBuilder b("Toy Piano", 72, 110);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableBell, 0.6f);
    b.osc(w).wt_position = 1.0f;
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.3f);
    b.osc(t).octave = 1.0f;
    b.osc(t).fine = 15.0f;
    b.adsr(w, 0.0f, 0.0f, 700.0f, 0.0f);
    b.adsr(t, 0.0f, 0.0f, 150.0f, 0.0f);
    room(b, 30.0f, 0.8f, 40.0f, 40.0f);
    ceiling(b);
    b.level(6.5f);
    return b;
}

// Soft felt keys: rounded sine with a slow decay to a quiet sustain.
PresetBuilder soft_keys() {
    PresetBuilder b("Soft Keys", 60, 80);
    const int32_t s = b.add_osc(Osc::Sub, kRoundedSine, 0.7f);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.2f);
    b.osc(t).octave = 1.0f;
    b.adsr(s, 4.0f, 0.0f, 1500.0f, 0.3f);
    b.adsr(t, 4.0f, 0.0f, 400.0f, 0.0f);
    ModuleData& eq = clean_eq(b, 80.0f);
    b.band(eq, 1, kHighShelf, 3000.0f, -6.0f, 0.7071f);
    room(b, 45.0f, 1.3f, 55.0f, 60.0f);
    ceiling(b);
    b.level(1.0f);
    return b;
}

// Bright saw keys with a percussive filter: stabby house piano chords.
PresetBuilder house_keys() {
    PresetBuilder b("House Keys", 60, 124);
    const int32_t a = b.add_osc(Osc::Sub, kSaw, 0.4f);
    const int32_t s = b.add_osc(Osc::Sub, kSquare, 0.3f);
    b.osc(s).octave = 1.0f;
    b.adsr(a, 0.0f, 0.0f, 500.0f, 0.1f);
    b.adsr(s, 0.0f, 0.0f, 250.0f, 0.0f);
    ModuleData& eq = clean_eq(b, 180.0f);
    b.band(eq, 1, kHighCut, 1500.0f, 0.0f, 1.0f);
    b.route_band(hit(b, 1.0f, 0.3f, -0.7f), eq, 1, BandParam::Freq, 0.5f);
    b.add_module(Mod::ChordResonator, {0.0f, 1.0f, 0.0f, 60.0f, 0.0f, 40.0f, 150.0f, 0.0f, 0.0f, 0.0f});
    room(b, 35.0f, 1.0f, 40.0f, 45.0f);
    ceiling(b);
    b.level(4.7f);
    return b;
}

// A reedy electric piano: triangle through a tube saturator with a slow tremolo.
PresetBuilder reed_keys() {
    PresetBuilder b("Reed Keys", 57, 96);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableTriangleToReed, 0.75f);
    b.osc(w).wt_position = 0.5f;
    b.adsr(w, 2.0f, 0.0f, 1200.0f, 0.35f);
    b.route_osc(wave_loop(b, 1.0f), w, OscParam::Level, -0.3f, 0.0f, true);
    b.add_module(Mod::TubeSaturator, {45.0f});
    room(b, 35.0f, 1.1f, 45.0f, 55.0f);
    ceiling(b);
    output_trim(b, -12.3f);
    b.level(3.0f);
    return b;
}

// Clean organ-like sines in octaves, with a gentle key click.
PresetBuilder chapel_keys() {
    PresetBuilder b("Chapel Keys", 60, 72);
    const int32_t a = b.add_osc(Osc::Sub, kSine, 0.5f);
    const int32_t c = b.add_osc(Osc::Sub, kSine, 0.3f);
    const int32_t k = b.add_osc(Osc::Sub, kSquare, 0.12f);
    b.osc(c).octave = 1.0f;
    b.osc(k).octave = 2.0f;
    const int32_t env = held(b, 1.0f, 0.02f, 0.05f, 1.0f);
    b.amp(env, a);
    b.amp(env, c);
    b.amp(hit(b, 1.0f, 0.03f, -0.8f), k);
    room(b, 70.0f, 2.0f, 80.0f, 50.0f);
    ceiling(b);
    b.level(-3.9f);
    return b;
}

// ---------------------------------------------------------------------------------------------
// DRUMS: tuned percussion from oscillators alone.

// A floor tom: sine with a medium pitch drop and a warm body.
PresetBuilder tom() {
    PresetBuilder b("Tom", 45, 110);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.9f);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.2f);
    b.osc(t).octave = 1.0f;
    b.pitch_envelope(12.0f, 0.0f, 120.0f, 0.0f);
    b.amp(hit(b, 1.0f, 0.7f, -0.3f), s);
    b.amp(hit(b, 1.0f, 0.1f, -0.7f), t);
    b.add_module(Mod::Saturator, {20.0f});
    room(b, 30.0f, 0.9f, 40.0f, 50.0f);
    ceiling(b);
    b.level(5.0f);
    return b;
}

// A high rack tom, shorter and brighter.
PresetBuilder high_tom() {
    PresetBuilder b("High Tom", 52, 110);
    const int32_t s = b.add_osc(Osc::Sub, kRoundedSine, 0.9f);
    b.pitch_envelope(10.0f, 0.0f, 80.0f, 0.0f);
    b.amp(hit(b, 1.0f, 0.5f, -0.4f), s);
    b.add_module(Mod::Saturator, {15.0f});
    room(b, 30.0f, 0.8f, 40.0f, 50.0f);
    ceiling(b);
    b.level(7.9f);
    return b;
}

// The drum machine cowbell: two squares a tritone-and-a-bit apart, band-limited.
PresetBuilder cowbell() {
    PresetBuilder b("Cowbell", 73, 118);
    const int32_t a = b.add_osc(Osc::Sub, kSquare, 0.45f);
    const int32_t c = b.add_osc(Osc::Sub, kSquare, 0.45f);
    b.osc(c).semitone = 7.0f;
    b.osc(c).fine = -25.0f;
    const int32_t env = b.add_shape(
        Timing::Once, 1.0f, {{0.0f, 1.0f, -0.9f, kCurve}, {0.06f, 0.35f, -0.3f, kCurve}, {0.5f, 0.0f}});
    b.amp(env, a);
    b.amp(env, c);
    ModuleData& eq = clean_eq(b, 450.0f);
    b.band(eq, 1, kBell, 850.0f, 5.0f, 2.0f);
    b.band(eq, 2, kHighCut, 4000.0f, 0.0f, 0.7071f);
    ceiling(b);
    b.level(2.0f);
    return b;
}

// A laser zap: a huge, very fast pitch fall.
PresetBuilder zap() {
    PresetBuilder b("Zap", 60, 128);
    const int32_t s = b.add_osc(Osc::Sub, kTriangle, 0.8f);
    b.pitch_envelope(48.0f, 0.0f, 120.0f, 0.0f);
    b.amp(hit(b, 1.0f, 0.35f, -0.2f), s);
    b.add_module(Mod::Saturator, {30.0f});
    ceiling(b);
    output_trim(b, 2.3f);
    b.level(4.0f);
    return b;
}

// A short, clicky rim shot from a high triangle and pulse.
PresetBuilder rim() {
    PresetBuilder b("Rim", 79, 120);
    const int32_t t = b.add_osc(Osc::Sub, kTriangle, 0.7f);
    const int32_t p = b.add_osc(Osc::Sub, 5, 0.3f);
    b.osc(p).semitone = 5.0f;
    const int32_t env = hit(b, 1.0f, 0.08f, -0.7f);
    b.amp(env, t);
    b.amp(env, p);
    b.pitch_envelope(5.0f, 0.0f, 10.0f, 0.0f);
    ModuleData& eq = clean_eq(b, 400.0f);
    b.band(eq, 1, kBell, 1800.0f, 4.0f, 1.5f);
    ceiling(b);
    b.level(5.7f);
    return b;
}

// A hand drum: a rounded sine with a quick upward knock.
PresetBuilder conga() {
    PresetBuilder b("Conga", 57, 100);
    const int32_t s = b.add_osc(Osc::Sub, kRoundedSine, 0.85f);
    b.pitch_envelope(4.0f, 0.0f, 40.0f, 0.0f);
    b.amp(b.add_shape(Timing::Once, 1.0f, {{0.0f, 1.0f, -0.5f, kCurve}, {0.45f, 0.0f}}), s);
    room(b, 25.0f, 0.8f, 35.0f, 50.0f);
    ceiling(b);
    b.level(8.8f);
    return b;
}

// A metallic hit: bell partials rung through the chord resonator.
PresetBuilder metal_hit() {
    PresetBuilder b("Metal Hit", 67, 120);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableBell, 0.6f);
    b.osc(w).wt_position = 1.0f;
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.3f);
    b.osc(q).semitone = 6.0f;
    b.amp(hit(b, 1.0f, 0.6f, -0.7f), w);
    b.amp(hit(b, 1.0f, 0.1f, -0.8f), q);
    clean_eq(b, 300.0f);
    b.add_module(Mod::ChordResonator, {7.0f, 1.0f, 0.0f, 90.0f, -3.0f, 50.0f, 300.0f, 1.0f, 0.0f, 0.0f});
    room(b, 40.0f, 1.2f, 50.0f, 30.0f);
    ceiling(b);
    b.level(5.7f);
    return b;
}

// A wooden clave: a very short sine blip high up. It sounds an octave above its ideal note, which
// stays below the pitch keys.
PresetBuilder clave() {
    PresetBuilder b("Clave", 74, 120);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.9f);
    b.osc(s).octave = 1.0f;
    b.amp(hit(b, 1.0f, 0.12f, -0.6f), s);
    room(b, 20.0f, 0.7f, 30.0f, 40.0f);
    ceiling(b);
    b.level(6.7f);
    return b;
}

// ---------------------------------------------------------------------------------------------
// FX

// A four-beat riser: pitch and a high cut climb together for build-ups.
PresetBuilder riser() {
    PresetBuilder b("Riser", 60, 128);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.45f);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.3f);
    b.osc(q).fine = 20.0f;
    const int32_t up = rise(b, 4.0f);
    b.amp(up, saw);
    b.amp(up, q);
    b.pitch_shape(24.0f, 4.0f, false, {{0.0f, 0.5f, 0.4f, kCurve}, {1.0f, 1.0f}});
    ModuleData& eq = clean_eq(b, 150.0f);
    b.band(eq, 1, kHighCut, 400.0f, 0.0f, 2.0f);
    b.route_band(up, eq, 1, BandParam::Freq, 0.9f);
    b.add_module(Mod::Flanger, {40.0f, 4.0f, 0.6f});
    room(b, 60.0f, 1.6f, 65.0f, 40.0f);
    ceiling(b);
    b.level(5.5f);
    return b;
}

// The opposite: a falling, darkening sweep after a drop.
PresetBuilder downlifter() {
    PresetBuilder b("Downlifter", 72, 128);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.5f);
    const int32_t fall = b.add_shape(Timing::Once, 4.0f, {{0.0f, 1.0f, -0.3f, kCurve}, {1.0f, 0.0f}});
    b.amp(fall, saw);
    b.pitch_shape(24.0f, 4.0f, false, {{0.0f, 0.5f, -0.4f, kCurve}, {1.0f, 0.0f}});
    ModuleData& eq = clean_eq(b, 80.0f);
    b.band(eq, 1, kHighCut, 300.0f, 0.0f, 2.0f);
    b.route_band(fall, eq, 1, BandParam::Freq, 1.0f);
    room(b, 65.0f, 1.8f, 70.0f, 40.0f);
    ceiling(b);
    b.level(4.2f);
    return b;
}

// A repeating laser: the pitch falls an octave and a half on every eighth note.
PresetBuilder laser_loop() {
    PresetBuilder b("Laser Loop", 72, 130);
    const int32_t s = b.add_osc(Osc::Sub, kSquare, 0.5f);
    b.amp(held(b, 1.0f, 0.01f, 0.05f, 1.0f), s);
    b.pitch_shape(
        18.0f, 1.0f, true,
        {{0.0f, 1.0f, -0.7f, kCurve}, {0.5f, 0.0f, 0.0f, kHold}, {0.5f, 1.0f, -0.7f, kCurve}, {1.0f, 0.0f}});
    b.add_module(Mod::Delay, {40.0f, 7.0f, 0.6f});
    room(b, 50.0f, 1.4f, 55.0f, 40.0f);
    ceiling(b);
    b.level(-3.6f);
    return b;
}

// A siren: a slow looping pitch swing of a fifth, with a phaser.
PresetBuilder siren() {
    PresetBuilder b("Siren", 67, 120);
    const int32_t t = b.add_osc(Osc::Blend, kInitSawBlend, 0.6f);
    b.osc(t).blend = 0.3f;
    b.amp(held(b, 1.0f, 0.05f, 0.05f, 1.0f), t);
    b.pitch_shape(7.0f, 2.0f, true, {{0.0f, 0.5f, 0.0f, kSCurve}, {0.5f, 1.0f, 0.0f, kSCurve}, {1.0f, 0.5f}});
    clean_eq(b, 200.0f);
    b.add_module(Mod::Phaser, {50.0f, 60.0f, 60.0f});
    room(b, 45.0f, 1.3f, 50.0f, 40.0f);
    ceiling(b);
    b.level(-0.1f);
    return b;
}

// A slowly evolving drone: the comb table scanned over four beats, octave layers and a shimmer
// an octave up from the pitch shifter.
PresetBuilder drone() {
    PresetBuilder b("Drone", 45, 70);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableComb, 0.5f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.4f);
    b.osc(s).octave = -1.0f;
    const int32_t env = held(b, 4.0f, 0.4f, 0.1f, 1.0f);
    b.amp(env, w);
    b.amp(env, s);
    b.route_osc(wave_loop(b, 4.0f), w, OscParam::WtPosition, 1.0f);
    clean_eq(b, 30.0f);
    b.add_module(Mod::PitchShift, {12.0f, 60.0f, 30.0f, 0.0f, 1.0f, 0.0f, 0.0f});
    room(b, 80.0f, 2.0f, 85.0f, 50.0f);
    ceiling(b);
    b.level(4.1f);
    return b;
}

// An alarm: a square stepping between two pitches every eighth note.
PresetBuilder alarm() {
    PresetBuilder b("Alarm", 76, 120);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.45f);
    b.osc(q).high_cut = 5000.0f;
    b.amp(held(b, 1.0f, 0.01f, 0.05f, 1.0f), q);
    b.pitch_shape(12.0f, 1.0f, true, {{0.0f, 0.5f, 0.0f, kHold}, {0.5f, 0.75f, 0.0f, kHold}, {1.0f, 0.75f}});
    b.add_module(Mod::HardClip, {20.0f});
    room(b, 35.0f, 1.0f, 40.0f, 40.0f);
    ceiling(b);
    b.level(-7.9f);
    return b;
}

// Glitchy stutter: stepped wavetable jumps and a choppy gate.
PresetBuilder glitch() {
    PresetBuilder b("Glitch", 64, 140);
    const int32_t w = b.add_osc(Osc::Wavetable, kTableDigital, 0.7f);
    b.amp(gate4(b, 0b1011u, 0.6f), w);
    b.route_osc(b.add_shape(Timing::Loop, 2.0f, {{0.0f, 0.1f, 0.5f, Segment::Stairs}, {1.0f, 1.0f}}), w,
                OscParam::WtPosition, 1.0f);
    ModuleData& shaper = b.add_module(Mod::Waveshaper, {0.7f});
    shaper.shaper.count = 4;
    shaper.shaper.x = {0.0f, 0.3f, 0.7f, 1.0f};
    shaper.shaper.y = {0.0f, 0.6f, 0.4f, 1.0f};
    b.add_module(Mod::Delay, {35.0f, 5.0f, 0.7f});
    ceiling(b);
    output_trim(b);
    b.level(-0.8f);
    return b;
}

// An impact: a deep boom with a distorted tail and a long room, for transitions.
PresetBuilder impact() {
    PresetBuilder b("Impact", 28, 100);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.9f);
    const int32_t g = b.add_osc(Osc::Wavetable, kTableGrowl, 0.3f);
    b.pitch_envelope(24.0f, 0.0f, 300.0f, 0.0f);
    b.amp(hit(b, 4.0f, 0.9f, -0.4f), s);
    b.amp(hit(b, 2.0f, 0.5f, -0.6f), g);
    b.add_module(Mod::Distortion, {45.0f, 1.0f});
    room(b, 80.0f, 2.0f, 85.0f, 55.0f);
    ceiling(b);
    output_trim(b, -12.4f);
    b.level(4.0f);
    return b;
}

// ---------------------------------------------------------------------------------------------
// GROOVES: tempo-locked patterns from looping shapes; hold one key and the pattern plays.

// A sixteenth gated bass that pumps with the beat.
PresetBuilder gate_bass() {
    PresetBuilder b("Gate Bass", 36, 126);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.55f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.5f);
    b.osc(s).octave = -1.0f;
    const int32_t gate = gate4(b, 0b1111u, 0.7f);
    b.amp(gate, saw);
    b.amp(gate, s);
    ModuleData& eq = clean_eq(b, 30.0f);
    b.band(eq, 1, kHighCut, 700.0f, 0.0f, 1.5f);
    b.add_module(Mod::Saturator, {25.0f});
    ceiling(b);
    b.level(-1.9f);
    return b;
}

// A trance gate on a bright pad: syncopated sixteenths.
PresetBuilder trance_gate() {
    PresetBuilder b("Trance Gate", 60, 138);
    const int32_t gate = gate4(b, 0b1101u, 0.8f);
    for (float detune : {-12.0f, 12.0f}) {
        const int32_t o = b.add_osc(Osc::Sub, kSaw, 0.4f);
        b.osc(o).fine = detune;
        b.amp(gate, o);
    }
    clean_eq(b, 150.0f);
    b.add_module(Mod::Flanger, {25.0f, 3.0f, 0.4f});
    room(b, 60.0f, 1.5f, 60.0f, 40.0f);
    ceiling(b);
    b.level(1.4f);
    return b;
}

// A minor arpeggio played by the pitch block's stepped shape: root, third, fifth, octave.
PresetBuilder arp_chip() {
    PresetBuilder b("Chip Arp", 60, 130);
    const int32_t q = b.add_osc(Osc::Sub, kSquare, 0.5f);
    b.amp(gate4(b, 0b1111u, 0.85f), q);
    b.pitch_shape(12.0f, 1.0f, true,
                  {{0.0f, 0.5f, 0.0f, kHold},
                   {0.25f, 0.625f, 0.0f, kHold},
                   {0.5f, 0.7917f, 0.0f, kHold},
                   {0.75f, 1.0f, 0.0f, kHold},
                   {1.0f, 1.0f}});
    room(b, 35.0f, 1.0f, 40.0f, 40.0f);
    ceiling(b);
    b.level(-4.8f);
    return b;
}

// An offbeat bass: silent on the beat, open on the "and", for house and disco.
PresetBuilder offbeat_bass() {
    PresetBuilder b("Offbeat Bass", 38, 124);
    const int32_t saw = b.add_osc(Osc::Sub, kSaw, 0.5f);
    const int32_t s = b.add_osc(Osc::Sub, kSine, 0.5f);
    const int32_t gate = b.add_shape(Timing::Loop, 1.0f,
                                     {{0.0f, 0.0f, 0.0f, kHold}, {0.5f, 1.0f, -0.4f, kCurve}, {0.95f, 0.0f}});
    b.amp(gate, saw);
    b.amp(gate, s);
    ModuleData& eq = clean_eq(b, 30.0f);
    b.band(eq, 1, kHighCut, 300.0f, 0.0f, 2.0f);
    b.route_band(gate, eq, 1, BandParam::Freq, 0.6f);
    b.add_module(Mod::Saturator, {30.0f});
    ceiling(b);
    output_trim(b, 5.0f);
    b.level(3.0f);
    return b;
}

// ---------------------------------------------------------------------------------------------

struct Entry {
    const char* folder;
    PresetBuilder (*make)();
};

constexpr Entry kLibrary[] = {
    {"BASS", sub_bass},
    {"BASS", reese_bass},
    {"BASS", pluck_bass},
    {"BASS", wobble_bass},
    {"BASS", square_bass},
    {"BASS", growl_bass},
    {"BASS", acid_bass},
    {"BASS", drive_bass},
    {"BASS", rubber_bass},
    {"BASS", deep_bass},
    {"BASS", pulse_bass},
    {"BASS", stab_bass},
    {"LEADS", saw_lead},
    {"LEADS", square_lead},
    {"LEADS", sync_lead},
    {"LEADS", vowel_lead},
    {"LEADS", soft_lead},
    {"LEADS", screamer_lead},
    {"LEADS", slide_lead},
    {"LEADS", chip_lead},
    {"LEADS", bright_lead},
    {"LEADS", mono_lead},
    {"PLUCKS", pluck},
    {"PLUCKS", bell_pluck},
    {"PLUCKS", glass_pluck},
    {"PLUCKS", marimba},
    {"PLUCKS", harp},
    {"PLUCKS", string_pluck},
    {"PLUCKS", chord_pluck},
    {"PLUCKS", mallet},
    {"PLUCKS", digi_pluck},
    {"PLUCKS", soft_pluck},
    {"PADS", warm_pad},
    {"PADS", glass_pad},
    {"PADS", choir_pad},
    {"PADS", string_pad},
    {"PADS", organ_pad},
    {"PADS", dark_pad},
    {"PADS", motion_pad},
    {"PADS", chord_pad},
    {"PADS", air_pad},
    {"PADS", sweep_pad},
    {"KEYS", electric_piano},
    {"KEYS", organ},
    {"KEYS", clav},
    {"KEYS", toy_piano},
    {"KEYS", soft_keys},
    {"KEYS", house_keys},
    {"KEYS", reed_keys},
    {"KEYS", chapel_keys},
    {"DRUMS", tom},
    {"DRUMS", high_tom},
    {"DRUMS", cowbell},
    {"DRUMS", zap},
    {"DRUMS", rim},
    {"DRUMS", conga},
    {"DRUMS", metal_hit},
    {"DRUMS", clave},
    {"FX", riser},
    {"FX", downlifter},
    {"FX", laser_loop},
    {"FX", siren},
    {"FX", drone},
    {"FX", alarm},
    {"FX", glitch},
    {"FX", impact},
    {"GROOVES", gate_bass},
    {"GROOVES", trance_gate},
    {"GROOVES", arp_chip},
    {"GROOVES", offbeat_bass},
};

bool write_preset(const std::filesystem::path& root, const char* folder, const Patch& patch);

// Builds one sound and writes it; false, with the reason on stderr, when either step fails.
bool make(const std::filesystem::path& root, const char* folder, const PresetBuilder& builder) {
    std::string error;
    const std::optional<Patch> patch = builder.build(&error);
    if (!patch) {
        std::fprintf(stderr, "make_factory_presets: %s/%s: %s\n", folder, builder.name(), error.c_str());
        return false;
    }
    if (!write_preset(root, folder, *patch)) {
        std::fprintf(stderr, "make_factory_presets: %s/%s: cannot write\n", folder, builder.name());
        return false;
    }
    return true;
}

bool write_preset(const std::filesystem::path& root, const char* folder, const Patch& patch) {
    std::error_code ec;
    const std::filesystem::path dir = root / folder;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    const std::filesystem::path file = dir / (preset_file_stem(patch.name) + kPresetExtension);
    const std::vector<std::uint8_t> bytes = fxp::encode(patch, 0);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || bytes.empty()) return false;
    std::printf("%s/%s\n", folder, file.filename().c_str());
    return true;
}

int run(const std::filesystem::path& root) {
    int written = 0;
    for (const KickSpec& k : kKicks) {
        if (!make(root, "KICKS A", kick(k))) return 1;
        ++written;
    }
    for (const Entry& e : kLibrary) {
        if (!make(root, e.folder, e.make())) return 1;
        ++written;
    }
    std::fprintf(stderr, "make_factory_presets: %d presets\n", written);
    return 0;
}

} // namespace
} // namespace velmorant::ui

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_factory_presets OUTPUT_DIR\n");
        return 2;
    }
    try {
        return velmorant::ui::run(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_factory_presets: %s\n", e.what());
        return 1;
    }
}
