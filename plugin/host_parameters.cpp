/*
 * Turns each row of the parameter table into a VST3 parameter of the matching kind: a plain
 * normalised value, a range in real units or a list of strings. The container takes over the
 * objects made with new.
 */
#include "plugin/host_parameters.h"

#include "model/host_parameters.h"
#include "model/patch.h"
#include "vst3/ustring.h"

namespace velmorant {
namespace {

using Steinberg::Vst::ParameterInfo;

constexpr std::int32_t kAutomate = ParameterInfo::kCanAutomate;
constexpr std::int32_t kList = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;

// The table's texts are ASCII; the host reads UTF-16, copied by the parameter itself.
struct HostText {
    // A null text is kept apart from an empty one, so null units reach the parameter as a null
    // pointer. The pointer from get() lives only as long as this object.
    explicit HostText(const char* text) : utf16(text ? text : ""), present(text != nullptr) {}
    const Steinberg::char16* get() const {
        return present ? static_cast<const Steinberg::char16*>(utf16) : nullptr;
    }
    Steinberg::UString128 utf16;
    bool present;
};

} // namespace

void register_host_parameters(Steinberg::Vst::ParameterContainer& container) {
    using namespace Steinberg::Vst;
    for (const ui::HostParameter& row : ui::kHostParameters) {
        const HostText title(row.name);
        const HostText units(row.units);
        switch (row.kind) {
        case ui::HostParamKind::Plain:
            container.addParameter(title.get(), units.get(), row.steps, ui::default_normalised(row),
                                   kAutomate, std::int32_t(row.id), kRootUnitId);
            break;
        case ui::HostParamKind::Range:
            // A range takes its default in the row's own units, whereas the plain kind above needs
            // it normalised.
            container.addParameter(new RangeParameter(title.get(), row.id, units.get(), row.min, row.max,
                                                      row.default_value, 0, kAutomate, kRootUnitId));
            break;
        case ui::HostParamKind::List: {
            auto* parameter = new StringListParameter(title.get(), row.id, nullptr, kList, kRootUnitId);
            if (row.id == ui::kParamPreset) {
                // The name of a default-made patch goes in first, so it has index 0 in the preset
                // list and the table's entries start at 1.
                Steinberg::UString128 init_name(ui::Patch{}.name);
                parameter->appendString(init_name);
            }
            for (const char* entry : row.entries)
                if (entry) parameter->appendString(Steinberg::UString128(entry));
            container.addParameter(parameter);
            break;
        }
        }
    }
}

} // namespace velmorant
