// A module whose two channels run the same DSP: one state per channel, and split() copies the
// left state over the right one whole. Audio thread; allocates nothing.
#pragma once

#include "rack/module.h"

namespace velmorant::rack {

template <class T> class PerChannel : public Module {
public:
    void split() override { right = left; }

    T left{};
    T right{};
};

} // namespace velmorant::rack
