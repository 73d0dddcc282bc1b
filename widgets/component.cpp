/*
 * Implements the tree's teardown and search by id, and the arithmetic behind animated values.
 * EaseClock::step turns tick times into a capped time step, which ease and follow_value use to
 * move a value towards its target.
 */
#include "widgets/component.h"

#include <algorithm>
#include <cmath>

namespace velmorant::ui {

Component::~Component() {
    // The vector would destroy its elements in an unspecified order; children go first to last.
    for (auto& child : children) child.reset();
}

const Component* Component::find(const std::string& wanted) const {
    if (id == wanted) return this;
    for (const auto& child : children) {
        if (!child) continue;
        if (const Component* found = child->find(wanted)) return found;
    }
    return nullptr;
}

Component* Component::find(const std::string& wanted) {
    return const_cast<Component*>(static_cast<const Component*>(this)->find(wanted));
}

void Modal::tick(double t) {
    now = t;
    // Negative means not yet opened, so a first tick at time 0 is kept as well.
    if (opened_at < 0.0) opened_at = t;
}

double EaseClock::step(double now) {
    // Ticks at 10.0 and 10.5 give 0.1, not 0.5.
    const double dt = previous < 0.0 ? 0.0 : std::min(0.1, now - previous);
    previous = now;
    return dt;
}

void ease(double& value, double target, double rate, double dt, double tolerance) {
    if (std::abs(target - value) < tolerance) {
        value = target;
        return;
    }
    // The exponential makes the result independent of how time is divided: two steps of 0.05 land
    // where one of 0.1 does. At rate 14, a step of 0.1 covers about 75% of the distance.
    if (dt > 0.0) value += (target - value) * (1.0 - std::exp(-rate * dt));
}

double unit_value(double v) {
    return v > 0.0 ? std::min(v, 1.0) : 0.0;
}

void hash_live_value(Hash& h, const std::function<bool(double&)>& live) {
    if (!live) return;
    double m = 0.0;
    if (live(m))
        h.at(m, kLiveResolution);
    else
        h.i32(-1);
}

void follow_value(double& shown, double target, bool dragging, double dt) {
    if (shown < 0.0 || dragging)
        shown = target;
    else
        ease(shown, target, 22.0, dt, 0.0001);
}

} // namespace velmorant::ui
