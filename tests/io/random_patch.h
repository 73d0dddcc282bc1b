// Random patches that the sanitisers leave unchanged and whose every field the blob stores holds a
// random value, while the fields it does not store hold what the reader starts from. Such a patch
// must come back from its blob equal member for member.
#pragma once

#include "model/bake_block.h"
#include "model/envelope.h"
#include "model/make_module.h"
#include "model/patch.h"
#include "model/rack_edit.h"
#include "model/routes.h"
#include "model/sanitize.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace velmorant::test {

// One mt19937 feeds every draw, so with a given standard library a seed fixes the whole patch. An
// added, removed or reordered draw changes the values that follow it. oscillator() and module()
// draw first and sanitise last, and patch() joins the parts in an order where later ones can look
// at earlier ones.
class PatchDice {
public:
    explicit PatchDice(unsigned seed) : rng_(seed) {}

    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // Both ends can come up, so an index into n items needs hi = n - 1.
    int whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::uint8_t flag() { return static_cast<std::uint8_t>(whole(0, 1)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <typename T> void shuffle(std::vector<T>& items) {
        std::shuffle(items.begin(), items.end(), rng_);
    }

    ShapePt point() { return {real(0, 1), real(0, 1), real(-1, 1), whole(0, 4)}; }

    // phase_sync and retrigger are left at their defaults here because patch() draws them
    // afterwards for all eight slots. The sample members are drawn for a sampler alone, so other
    // kinds keep the default values there.
    ui::Oscillator oscillator(ui::OscKind kind, int slot) {
        ui::Oscillator osc;
        osc.kind = kind;
        osc.on = flag();
        osc.wave = whole(0, kind == ui::OscKind::Wavetable ? 11 : 7);
        osc.high_cut = real(20, 20000);
        osc.blend = real(0, 1);
        osc.wt_position = real(0, 1);
        osc.octave = real(-3, 3);
        osc.semitone = real(-12, 12);
        osc.fine = real(-100, 100);
        osc.phase = real(0, 360);
        osc.level = real(0, 1);
        osc.adsr_on = flag();
        osc.adsr_mode = flag();
        osc.attack = real(0, 60000);
        osc.hold = real(0, 60000);
        osc.decay = real(0, 60000);
        osc.sustain = real(0, 1);
        osc.release = real(0, 60000);
        osc.pitch_follow = flag();
        if (kind == ui::OscKind::Sampler) {
            osc.sample_route = whole(0, 1);
            osc.sample_pitch = whole(0, 1);
            osc.root_key = whole(0, 127);
            osc.sample_trigger = whole(0, 2);
            osc.sample_length = real(0, 1);
            int const length = whole(0, 255);
            // Characters run from 1 to 255, since a zero would end the text early and leave random
            // bytes behind it.
            for (int i = 0; i < length; ++i) osc.sample[i] = static_cast<char>(whole(1, 255));
        }
        ui::sanitize_oscillator(osc, slot);
        return osc;
    }

    ui::ModuleData module(ui::ModuleType type, int id) {
        ui::ModuleData module = ui::make_module(type, id, type == ui::ModuleType::Eq ? flag() : 0);
        module.enabled = flag();
        int const params = ui::module_info(type).param_count;
        for (int i = 0; i < params; ++i) module.params[i] = real(-1000, 1000);
        if (type == ui::ModuleType::Eq) {
            module.band_count = whole(0, 16);
            module.gain_limit = real(0, 120);
            module.side_variant = flag();
            module.role = whole(0, 5);
            // Bands past band_count are filled too: with a band_count of 3, the later bands still
            // hold random values that must survive the round trip.
            for (BandData& band : module.bands) {
                band.on = flag();
                band.type = whole(0, 12);
                band.freq = real(1, 96000);
                band.gain = real(-120, 120);
                band.q = real(0, 1000);
                band.slope = real(0, 4);
                band.spread = real(-16, 16);
                band.comb_feedback = real(0, 1);
                band.comb_mix = real(0, 1);
                band.peaks = whole(2, 9);
                band.spread_mode = whole(0, 2);
                band.spread_dir = whole(0, 2);
            }
        } else if (type == ui::ModuleType::Waveshaper) {
            module.shaper.count = whole(0, 8);
            for (int i = 0; i < 8; ++i) {
                module.shaper.x[i] = real(0, 1);
                module.shaper.y[i] = real(0, 1);
            }
            // With a count of 3, x[0] to x[2] end up ascending, while the five later values are in
            // draw order. y is not moved along, which does not matter because the pairs are random
            // anyway.
            std::sort(module.shaper.x.begin(), module.shaper.x.begin() + module.shaper.count);
        }
        ui::sanitize_module(module);
        return module;
    }

    // Routes are drawn after the oscillators, modulator list and rack, because sanitize_routes()
    // judges them against the finished patch. The bake block comes last, as bake_block_problem()
    // is given the patch with its ideal note and freeze keys already set.
    ui::Patch patch() {
        ui::Patch p;
        p.ideal_note = whole(-1, 127);
        p.bpm = chance(0.5) ? 0 : whole(20, 400);
        p.legacy_phase_sync = flag();
        p.legacy_retrigger = whole(0, 2);
        p.level = real(-40, 40);

        std::vector<int> slots(8);
        std::iota(slots.begin(), slots.end(), 0);
        shuffle(slots);
        p.osc_order.count = whole(0, 8);
        // Taking a prefix of a shuffled list gives distinct slots in random order. Slots outside
        // it keep the default oscillator.
        for (int i = 0; i < p.osc_order.count; ++i) {
            int const slot = slots[i];
            p.osc_order.items[i] = slot;
            p.oscillators[slot] = oscillator(static_cast<ui::OscKind>(whole(1, 4)), slot);
        }
        // Must follow the loop above, which assigns whole oscillators and would overwrite the
        // timing. Empty slots get random timing as well.
        for (ui::Oscillator& osc : p.oscillators) {
            osc.phase_sync = flag();
            osc.retrigger = whole(0, 2);
        }

        PitchData& pitch = p.pitch;
        pitch.on = flag();
        pitch.envelope = flag();
        pitch.loop = flag();
        pitch.amount = real(-48, 48);
        pitch.attack = real(0, 5000);
        pitch.decay = real(0, 5000);
        pitch.sustain = real(0, 1);
        pitch.reserved = real(-10, 10);
        pitch.length = real(0, 16);
        pitch.follow_mask = whole(-100, 100);
        pitch.count = whole(0, 12);
        // No sanitiser runs on the pitch block here, so its points may lie outside the ranges that
        // point() keeps to for envelopes.
        for (ShapePt& point : pitch.points) point = {real(-2, 2), real(-2, 2), real(-2, 2), whole(-5, 9)};

        for (int e = 0; e < ui::kModulators; ++e) {
            ui::EnvShape shape;
            shape.on = flag();
            shape.count = whole(0, 16);
            for (ShapePt& point : shape.points) point = this->point();
            ui::sanitize_env(shape, kEnvPoints);
            ui::write_env(p, e, shape);
            p.envelopes[e].loop = flag();
            p.envelopes[e].length = real(1, 4);
        }

        bool const listed = chance(0.7);
        // Without a materialised list the blob has no room for modulators 11..18.
        if (!listed) std::fill(p.envelopes.begin() + 11, p.envelopes.end(), EnvData{});
        if (listed) {
            std::vector<int> modulators(ui::kModulators);
            std::iota(modulators.begin(), modulators.end(), 0);
            shuffle(modulators);
            // A count of 0 gives an explicit list that is empty, which differs from the implied
            // list that a count of -1 marks.
            p.mod_order.count = whole(0, ui::kModulators);
            for (int i = 0; i < p.mod_order.count; ++i) p.mod_order.items[i] = modulators[i];
            for (int m = 0; m < ui::kModulators; ++m) {
                p.mod_is_macro[m] = flag();
                p.mod_mode[m] = p.mod_is_macro[m] != 0 ? whole(1, 3) : whole(0, 3);
                if (p.mod_is_macro[m] != 0 && chance(0.7))
                    p.macros[m] = {real(ui::kMacroMinDepth, ui::kMacroMaxDepth), real(0, 1), flag()};
            }
        }

        int const modules = whole(0, 20);
        for (int i = 0; i < modules; ++i) {
            auto const type = static_cast<ui::ModuleType>(whole(0, ui::kModuleTypes - 1));
            // Later loops go by p.rack.count and not by modules, so they stay right even if an
            // insertion adds nothing.
            ui::insert_module(p.rack, module(type, whole(1, 65535)), p.rack.count);
        }

        std::vector<std::int32_t> targets;
        // The 64 oscillator targets are there even with an empty rack, so the index drawn below
        // has something to pick from. A rack of 20 modules adds 960 more.
        for (int slot = 0; slot < 8; ++slot)
            for (int param = 0; param < 8; ++param) targets.push_back(ui::osc_target(slot, param));
        for (int i = 0; i < p.rack.count; ++i)
            for (int param = 0; param < 48; ++param)
                targets.push_back(ui::module_target(p.rack.modules[i].id, param));
        // Rows past the first 35 need an explicit modulator list to be stored, so an implied list
        // gets at most 35.
        int const routes = whole(0, listed ? ui::kMaxRoutes : 35);
        for (int r = 0; r < routes; ++r) {
            RouteData& route = p.routes.items[p.routes.count++];
            route.source = whole(0, ui::kModulators - 1);
            route.target = targets[static_cast<std::size_t>(whole(0, static_cast<int>(targets.size()) - 1))];
            route.depth = real(-16, 16);
            route.bipolar = whole(0, 1);
            route.offset = chance(0.5) ? 0.0f : real(-16, 16);
            route.curve = chance(0.5) ? 0.0f : real(-1, 1);
            route.range = chance(0.2) ? 1 : 0;
        }
        // Sources come from the whole modulator range and targets include empty slots, so this
        // step has to weed out rows that the patch cannot hold.
        ui::sanitize_routes(p);

        int used = 0;
        for (int i = 0; i < 8 && used < ui::kFreezeKeys; ++i) {
            int const key = whole(0, 127);
            // Only the first used rows hold drawn keys. A repeated key is skipped and not redrawn,
            // so eight tries may yield fewer keys, packed from row 0.
            bool const taken = std::any_of(p.freeze_keys.begin(), p.freeze_keys.begin() + used,
                                           [key](ui::FreezeKey const& k) { return k.key == key; });
            if (!taken && chance(0.5)) p.freeze_keys[used++] = {key, real(0, 64)};
        }
        if (chance(0.6)) {
            ui::BakeBlock const block{whole(0, 127), whole(0, 12), whole(0, 12)};
            // A block that clashes with the patch is dropped, and the patch keeps its default
            // bake.
            if (ui::bake_block_problem(p, block) == nullptr) p.bake = block;
        }
        return p;
    }

private:
    std::mt19937 rng_;
};

} // namespace velmorant::test
