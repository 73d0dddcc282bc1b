/*
 * Converts parameter values between the host's normalised 0..1, plain values and text, and stores
 * the parameters of a controller. Text conversion in the range and list types goes through their
 * own toPlain and toNormalized, which keeps display and value in step. Stepped values are cut into
 * equal shares by step_of. The container keeps parameters in a vector and maps each id to a
 * position there, so the two must change together.
 */
#include "vst3/parameters.h"

#include <algorithm>
#include <cmath>

#include "vst3/ustring.h"

namespace Steinberg::Vst {
namespace {

// The discrete step of a normalised value: every step owns an equal share of 0..1. Hosts pass the
// value in, so one outside 0..1 (or NaN) is taken as the nearest end before it becomes an integer.
int32 step_of(ParamValue normalized, int32 steps) {
    // Written as a negated comparison because NaN fails every comparison and so ends here too.
    if (!(normalized > 0.0)) return 0;
    // With 3 steps there are 4 shares: 0.5 x 4 gives step 2, while 1.0 x 4 gives 4 and is cut back
    // to 3.
    return std::min(steps, int32(std::min(normalized, 1.0) * (steps + 1)));
}

} // namespace

Parameter::Parameter() {
    std::memset(&info, 0, sizeof(info));
}

Parameter::Parameter(const ParameterInfo& paramInfo)
    : info(paramInfo), valueNormalized(paramInfo.defaultNormalizedValue) {}

Parameter::Parameter(const TChar* title, ParamID tag, const TChar* units, ParamValue defaultValueNormalized,
                     int32 stepCount, int32 flags, UnitID unitID, const TChar* shortTitle)
    : Parameter() {
    UString(info.title, 128).assign(title);
    UString(info.units, 128).assign(units);
    UString(info.shortTitle, 128).assign(shortTitle);
    info.id = tag;
    info.stepCount = stepCount;
    // The current value starts at the default.
    info.defaultNormalizedValue = valueNormalized = defaultValueNormalized;
    info.flags = flags;
    info.unitId = unitID;
}

bool Parameter::setNormalized(ParamValue v) {
    // Tested first because clamp would let NaN through, and NaN would then differ from any stored
    // value.
    if (std::isnan(v)) return false;
    v = std::clamp(v, 0.0, 1.0);
    if (v == valueNormalized) return false;
    valueNormalized = v;
    return true;
}

void Parameter::toString(ParamValue value, String128 string) const {
    UString text(string, 128);
    if (info.stepCount == 1)
        text.fromAscii(value > 0.5 ? "On" : "Off");
    else if (!text.printFloat(value, precision))
        string[0] = 0;
}

bool Parameter::fromString(const TChar* string, ParamValue& value) const {
    // The cast is there because UString is built on a writable pointer; the + 1 counts the
    // terminator into the buffer size.
    return UString(const_cast<TChar*>(string), tstrlen(string) + 1).scanFloat(value);
}

RangeParameter::RangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minValue,
                               ParamValue maxValue, ParamValue defaultValuePlain, int32 stepCount,
                               int32 flags, UnitID unitID, const TChar* shortTitle)
    : Parameter(title, tag, units, 0., stepCount, flags, unitID, shortTitle), minPlain(minValue),
      maxPlain(maxValue) {
    // The base is built with 0 because the conversion needs the range and step count in place
    // first. For a continuous range of 20 to 120, a default of 70 becomes 0.5.
    info.defaultNormalizedValue = valueNormalized = toNormalized(defaultValuePlain);
}

RangeParameter::RangeParameter(const ParameterInfo& paramInfo, ParamValue minValue, ParamValue maxValue)
    : Parameter(paramInfo), minPlain(minValue), maxPlain(maxValue) {}

ParamValue RangeParameter::toPlain(ParamValue normalized) const {
    // Steps lie one plain unit apart starting at the minimum: with minimum 1 and 4 steps, 0.5
    // falls in step 2 and gives 3.
    if (info.stepCount > 1) return step_of(normalized, info.stepCount) + getMin();
    return normalized * (getMax() - getMin()) + getMin();
}

ParamValue RangeParameter::toNormalized(ParamValue plain) const {
    // Divides by the step count, not the range, to match toPlain: with minimum 1 and 4 steps,
    // plain 3 becomes 0.5, which toPlain turns back into 3.
    if (info.stepCount > 1) return (plain - getMin()) / info.stepCount;
    return (plain - getMin()) / (getMax() - getMin());
}

void RangeParameter::toString(ParamValue normalized, String128 string) const {
    if (info.stepCount > 1) {
        if (!UString(string, 128).printInt(static_cast<int64>(toPlain(normalized)))) string[0] = 0;
    } else {
        Parameter::toString(toPlain(normalized), string);
    }
}

bool RangeParameter::fromString(const TChar* string, ParamValue& normalized) const {
    UString text(const_cast<TChar*>(string), tstrlen(string) + 1);
    if (info.stepCount > 1) {
        int64 plain = 0;
        if (!text.scanInt(plain)) return false;
        // Limited before normalising, so "99" in a range of 0 to 10 with 10 steps gives 1.0. When
        // the text cannot be scanned, normalized is left untouched.
        normalized = toNormalized(std::clamp(static_cast<ParamValue>(plain), getMin(), getMax()));
        return true;
    }
    ParamValue plain = 0;
    if (!text.scanFloat(plain)) return false;
    normalized = toNormalized(std::clamp(plain, getMin(), getMax()));
    return true;
}

StringListParameter::StringListParameter(const TChar* title, ParamID tag, const TChar* units, int32 flags,
                                         UnitID unitID, const TChar* shortTitle)
    : Parameter(title, tag, units, 0., -1, flags, unitID, shortTitle) {}

StringListParameter::StringListParameter(const ParameterInfo& paramInfo) : Parameter(paramInfo) {
    // The list starts empty whatever the given info says, so its step count is discarded and
    // rebuilt by appendString.
    info.stepCount = -1;
}

void StringListParameter::appendString(const String128 string) {
    // At most 127 units are kept, so an entry and its terminator fit a String128.
    int32 length = std::min(tstrlen(string), 127);
    strings.emplace_back(string, string + length);
    strings.back().push_back(0);
    info.stepCount++;
}

// The step count does not change, so a stored normalised value keeps selecting the same position,
// now with the new text.
bool StringListParameter::replace(int32 index, const String128 string) {
    if (index < 0 || index >= entryCount()) return false;
    int32 length = std::min(tstrlen(string), 127);
    strings[size_t(index)].assign(string, string + length);
    strings[size_t(index)].push_back(0);
    return true;
}

ParamValue StringListParameter::toPlain(ParamValue normalized) const {
    if (info.stepCount <= 0) return 0;
    // Three entries give 2 steps and shares of one third: 0.4 x 3 is 1.2, which selects entry 1.
    return step_of(normalized, info.stepCount);
}

ParamValue StringListParameter::toNormalized(ParamValue plain) const {
    // An empty list or a single entry has no step to divide by, so the result is 0.
    if (info.stepCount <= 0) return 0;
    return plain / info.stepCount;
}

void StringListParameter::toString(ParamValue normalized, String128 string) const {
    int32 index = int32(toPlain(normalized));
    // An empty list has no entry even for index 0 and shows an empty text.
    if (index >= 0 && index < entryCount())
        UString(string, 128).assign(strings[size_t(index)].data());
    else
        string[0] = 0;
}

bool StringListParameter::fromString(const TChar* string, ParamValue& normalized) const {
    for (int32 index = 0; index < entryCount(); ++index) {
        // The whole text must match exactly; among equal entries the first one wins.
        if (strcmp16(strings[size_t(index)].data(), string) == 0) {
            normalized = toNormalized(index);
            return true;
        }
    }
    return false;
}

Parameter* ParameterContainer::addParameter(Parameter* p) {
    if (!p) return nullptr;
    // The size before the push is the position the parameter is about to take. With a repeated id
    // the map moves on to the new one, while the earlier one stays owned and reachable by index.
    id_to_index[p->getInfo().id] = params.size();
    params.push_back(owned(p));
    return p;
}

Parameter* ParameterContainer::addParameter(const ParameterInfo& info) {
    return addParameter(new Parameter(info));
}

Parameter* ParameterContainer::addParameter(const TChar* title, const TChar* units, int32 stepCount,
                                            ParamValue defaultValueNormalized, int32 flags, int32 tag,
                                            UnitID unitID, const TChar* shortTitle) {
    if (!title) return nullptr;
    // A negative tag asks for an automatic id, the current count: after two parameters the next
    // one gets id 2.
    ParamID id = tag >= 0 ? ParamID(tag) : ParamID(getParameterCount());
    return addParameter(
        new Parameter(title, id, units, defaultValueNormalized, stepCount, flags, unitID, shortTitle));
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    // The pointer is borrowed: the container keeps its reference, and a caller that needs the
    // parameter after removeAll must add its own.
    return params[size_t(index)].get();
}

Parameter* ParameterContainer::getParameter(ParamID tag) const {
    auto found = id_to_index.find(tag);
    return found == id_to_index.end() ? nullptr : params[found->second].get();
}

void ParameterContainer::removeAll() {
    params.clear();
    // The map holds positions in params, so it has to be emptied along with it or getParameter
    // would index past the end.
    id_to_index.clear();
}

} // namespace Steinberg::Vst
