// Host parameters as a controller keeps them: a plain parameter (normalised value only), a range
// parameter (plain = min + normalised x (max - min)), a list of named entries, and the container
// that owns them in registration order and finds them by id.
#pragma once

#include <map>
#include <vector>

#include "vst3/controller.h"
#include "vst3/fobject.h"

namespace Steinberg::Vst {

class Parameter : public FObject {
public:
    Parameter();
    explicit Parameter(const ParameterInfo& info);
    Parameter(const TChar* title, ParamID tag, const TChar* units = nullptr,
              ParamValue defaultValueNormalized = 0., int32 stepCount = 0,
              int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
              const TChar* shortTitle = nullptr);

    const ParameterInfo& getInfo() const { return info; }
    ParameterInfo& getInfo() { return info; }
    void setUnitID(UnitID id) { info.unitId = id; }
    UnitID getUnitID() const { return info.unitId; }
    void setPrecision(int32 value) { precision = value; }
    int32 getPrecision() const { return precision; }

    virtual ParamValue getNormalized() const { return valueNormalized; }
    // Clamps to 0..1 and ignores NaN; true when the stored value changed.
    virtual bool setNormalized(ParamValue v);

    // Two-step parameters read "On" above one half and "Off" otherwise; others print the value.
    virtual void toString(ParamValue normalized, String128 string) const;
    virtual bool fromString(const TChar* string, ParamValue& normalized) const;
    virtual ParamValue toPlain(ParamValue normalized) const { return normalized; }
    virtual ParamValue toNormalized(ParamValue plainValue) const { return plainValue; }

protected:
    ParameterInfo info;
    ParamValue valueNormalized = 0.;
    int32 precision = 4;
};

class RangeParameter : public Parameter {
public:
    RangeParameter(const TChar* title, ParamID tag, const TChar* units = nullptr, ParamValue minValue = 0.,
                   ParamValue maxValue = 1., ParamValue defaultValuePlain = 0., int32 stepCount = 0,
                   int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
                   const TChar* shortTitle = nullptr);
    RangeParameter(const ParameterInfo& paramInfo, ParamValue minValue, ParamValue maxValue);

    ParamValue getMin() const { return minPlain; }
    void setMin(ParamValue value) { minPlain = value; }
    ParamValue getMax() const { return maxPlain; }
    void setMax(ParamValue value) { maxPlain = value; }

    void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE;
    // Reads a plain value, limits it to the range and gives it normalised.
    bool fromString(const TChar* string, ParamValue& normalized) const SMTG_OVERRIDE;
    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;
    ParamValue toNormalized(ParamValue plainValue) const SMTG_OVERRIDE;

protected:
    ParamValue minPlain;
    ParamValue maxPlain;
};

class StringListParameter : public Parameter {
public:
    StringListParameter(const TChar* title, ParamID tag, const TChar* units = nullptr,
                        int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                        UnitID unitID = kRootUnitId, const TChar* shortTitle = nullptr);
    StringListParameter(const ParameterInfo& paramInfo);
    ~StringListParameter() override = default;

    // Each entry adds a step: n entries give n - 1 steps.
    virtual void appendString(const String128 string);
    virtual bool replace(int32 index, const String128 string);
    int32 entryCount() const { return int32(strings.size()); }

    void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE;
    bool fromString(const TChar* string, ParamValue& normalized) const SMTG_OVERRIDE;
    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;
    ParamValue toNormalized(ParamValue plainValue) const SMTG_OVERRIDE;

protected:
    std::vector<std::vector<TChar>> strings;
};

class ParameterContainer {
public:
    ParameterContainer() = default;
    ParameterContainer(const ParameterContainer&) = delete;
    ParameterContainer& operator=(const ParameterContainer&) = delete;

    void init(int32 initialSize = 10) { params.reserve(size_t(initialSize)); }

    // Takes over the caller's reference; a later parameter with the same id shadows the earlier one.
    Parameter* addParameter(Parameter* p);
    Parameter* addParameter(const ParameterInfo& info);
    Parameter* addParameter(const TChar* title, const TChar* units = nullptr, int32 stepCount = 0,
                            ParamValue defaultValueNormalized = 0., int32 flags = ParameterInfo::kCanAutomate,
                            int32 tag = -1, UnitID unitID = kRootUnitId, const TChar* shortTitle = nullptr);

    int32 getParameterCount() const { return int32(params.size()); }
    Parameter* getParameterByIndex(int32 index) const;
    Parameter* getParameter(ParamID tag) const;
    void removeAll();

private:
    std::vector<IPtr<Parameter>> params;
    std::map<ParamID, size_t> id_to_index;
};

} // namespace Steinberg::Vst
