// The plug-in side of an editor under test: the rings and live block it would share with the
// engine, and hooks that record the host parameters and latency modes the editor asks for. Tests
// derive from it to add the hooks of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/editor.h"

namespace velmorant::test {

// One host parameter change the editor asked for.
struct Sent {
    std::uint32_t id;
    double value;
    bool operator==(Sent const&) const = default;
};

struct HostRig {
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<ui::LiveState> live = std::make_unique<ui::LiveState>();
    std::vector<Sent> sent;
    std::vector<int> latency_modes;

    ui::EditorContext context() {
        ui::EditorContext context;
        context.edits = edits.get();
        context.notes = notes.get();
        context.live = live.get();
        context.set_parameter = [this](std::uint32_t id, double value) { sent.push_back({id, value}); };
        context.set_latency_mode = [this](int mode) { latency_modes.push_back(mode); };
        return context;
    }
};

} // namespace velmorant::test
