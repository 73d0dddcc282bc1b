// The host-parameter table: its rows map normalised values to engine values and back, and every
// default lies inside its range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/host_binding.h"
#include "model/host_parameters.h"

namespace velmorant::ui {
namespace {

TEST(HostParameters, ValuesMapBothWaysWithinTheirRanges) {
    for (const HostParameter& row : kHostParameters) {
        SCOPED_TRACE(row.name);
        // Comparing addresses proves that the lookup finds this very row, so two rows sharing an
        // id would fail here.
        EXPECT_EQ(&host_parameter(row.id), &row);
        EXPECT_GE(row.default_value, row.min);
        EXPECT_LE(row.default_value, row.max);
        EXPECT_EQ(to_value(row, 0.0), row.min);
        EXPECT_EQ(to_value(row, 1.0), row.max);
        // A row whose minimum equals its maximum has no width to divide by, and its normalised
        // value must come back as 0.
        for (double v : {0.0, 0.25, 0.8, 1.0})
            EXPECT_NEAR(to_normalised(row, to_value(row, v)), row.max > row.min ? v : 0.0, 1e-12);
        EXPECT_NEAR(to_value(row, default_normalised(row)), row.default_value, 1e-9);
    }
}

TEST(HostParameters, KnownRowsMatchWhatTheHostIsTold) {
    struct Case {
        uint32_t id;
        double normalised;
        double value;
    };
    // Fixed points on the scales: 0.8 on the master is 0 and its top is 6, so a changed range
    // shows up here even if it still maps both ways.
    const Case cases[] = {
        {kParamMaster, 0.8, 0.0},
        {kParamMaster, 1.0, 6.0},
        {kParamTempo, 0.5, 170.0},
        {kParamMasterPitch, 0.75, 12.0},
        {kParamMasterPitchGrain, 0.5, 25.0},
        {kParamMasterPitchFormants, 0.0, -12.0},
        {kParamKeyTrackingGlide, 0.1, 100.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(to_value(host_parameter(c.id), c.normalised), c.value) << host_parameter(c.id).name;
    EXPECT_EQ(to_value(host_parameter(kParamMasterPitchTonality), -0.0f), -0.0f);
    // The equality above also holds for positive zero, so the sign bit is tested separately to
    // prove that negative zero passes through unchanged.
    EXPECT_TRUE(std::signbit(to_value(host_parameter(kParamMasterPitchTonality), -0.0f)));
    EXPECT_EQ(default_normalised(host_parameter(kParamMaster)), 0.8);
    EXPECT_EQ(std::string(host_parameter(kHostBinding[0].host_param_id).name), "Space Amount");
}

} // namespace
} // namespace velmorant::ui
