#include "plugin/host_parameters.h"

#include "model/patch.h"
#include "plugin/host_binding.h"
#include "vst3/ustring.h"

namespace velmorant {
namespace {

using Steinberg::Vst::ParameterInfo;

constexpr std::int32_t kAutomate = ParameterInfo::kCanAutomate;
constexpr std::int32_t kList = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;

constexpr HostParameter plain(Steinberg::Vst::ParamID id, const char16_t* title, const char16_t* units,
                              double default_value, std::int32_t steps) {
    return {id, title, units, HostParamKind::Plain, 0.0, 1.0, default_value, steps, {}};
}

constexpr HostParameter range(Steinberg::Vst::ParamID id, const char16_t* title, const char16_t* units, double min,
                              double max, double default_value) {
    return {id, title, units, HostParamKind::Range, min, max, default_value, 0, {}};
}

constexpr HostParameter list(Steinberg::Vst::ParamID id, const char16_t* title,
                             std::array<const char16_t*, 3> entries) {
    return {id, title, nullptr, HostParamKind::List, 0.0, 0.0, 0.0, 0, entries};
}

constexpr HostParameter bound(int row, const char16_t* title, const char16_t* units, double default_value) {
    const ui::HostBinding& binding = ui::kHostBinding[std::size_t(row)];
    return range(Steinberg::Vst::ParamID(binding.host_param_id), title, units, 0.0, double(binding.maximum),
                 default_value);
}

constexpr HostParameter master_setting(int index, const char16_t* title, const char16_t* units, double min,
                                       double max) {
    return range(Steinberg::Vst::ParamID(ui::kMasterSettingIds[std::size_t(index)]), title, units, min, max,
                 double(ui::kMasterSettingDefaults[std::size_t(index)]));
}

constexpr HostParameter master_switch(int index, const char16_t* title) {
    return plain(Steinberg::Vst::ParamID(ui::kMasterSettingIds[std::size_t(index)]), title, nullptr,
                 double(ui::kMasterSettingDefaults[std::size_t(index)]), 1);
}

// The "Preset" list's one entry is filled in from a fresh patch's name at registration.
constexpr std::array<HostParameter, kHostParameterCount> kTable = {{
    list(0, u"Preset", {}),
    plain(1, u"Master", u"dB", 0.8, 0),
    range(2, u"Tempo", u"BPM", 40.0, 300.0, 120.0),
    plain(25, u"Envelope Override On", nullptr, 0.0, 1),
    plain(26, u"Envelope Override Restart", nullptr, 0.0, 1),
    range(24, u"Envelope Override", u"bt", 0.0, 4.0, 0.0),
    bound(0, u"Space Amount", u"%", 35.0),
    bound(1, u"Side Low Cut", u"Hz", 300.0),
    bound(2, u"Dry/Wet", u"%", 1.0),
    range(12, u"Clip Colour (unused)", nullptr, 0.0, 3.0, 0.0),
    range(15, u"Master Pitch", u"st", -24.0, 24.0, 0.0),
    range(27, u"Pitch Bend", u"st", -2.0, 2.0, 0.0),
    plain(16, u"Key Mapped Pitch", nullptr, 1.0, 1),
    range(23, u"Key Tracking Glide", u"ms", 0.0, 1000.0, 0.0),
    plain(28, u"Key Tracking Legato", nullptr, 0.0, 1),
    list(17, u"Pitch Algorithm (legacy)", {u"Granular", u"Phase vocoder", nullptr}),
    list(18, u"Pitch Algorithm", {u"Granular", u"Phase vocoder", u"Signalsmith"}),
    master_setting(0, u"Master Pitch Grain", u"ms", 10.0, 40.0),
    master_switch(1, u"Master Pitch Phase Lock"),
    master_setting(2, u"Master Pitch Tonality", u"Hz", 0.0, 20000.0),
    master_setting(3, u"Master Pitch Formants", u"st", -12.0, 12.0),
}};

} // namespace

const std::array<HostParameter, kHostParameterCount>& host_parameters() { return kTable; }

void register_host_parameters(Steinberg::Vst::ParameterContainer& container) {
    using namespace Steinberg::Vst;
    for (const HostParameter& row : kTable) {
        switch (row.kind) {
        case HostParamKind::Plain:
            container.addParameter(row.title, row.units, row.steps, row.default_value, kAutomate,
                                   std::int32_t(row.id), kRootUnitId);
            break;
        case HostParamKind::Range:
            container.addParameter(new RangeParameter(row.title, row.id, row.units, row.min_plain, row.max_plain,
                                                      row.default_value, 0, kAutomate, kRootUnitId));
            break;
        case HostParamKind::List: {
            auto* parameter = new StringListParameter(row.title, row.id, nullptr, kList, kRootUnitId);
            if (row.id == 0) {
                Steinberg::UString128 init_name(ui::Patch{}.name);
                parameter->appendString(init_name);
            }
            for (const char16_t* entry : row.entries)
                if (entry) parameter->appendString(entry);
            container.addParameter(parameter);
            break;
        }
        }
    }
}

} // namespace velmorant
