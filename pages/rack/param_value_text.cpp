/*
 * Formats a parameter value by its row's unit and cuts the result to a fixed length.
 */
#include "pages/rack/param_value_text.h"

#include <cstring>

#include "widgets/decimal_text.h"

namespace velmorant::ui {

std::string param_value_text(ParamInfo const& row, double value) {
    constexpr std::size_t kLongest = 47;
    std::string text;
    // The range must match too: 0.5 in a 0..1 row reads "50.0 %", while a "%" row with another
    // range prints its value unscaled.
    if (std::strcmp(row.unit, "%") == 0 && row.min == 0.0f && row.max == 1.0f)
        text = decimal_text(100.0 * value, 1).append(" %"); // a stored fraction shown as a percentage
    else if (std::strcmp(row.unit, "x") == 0)
        text = std::string("x").append(decimal_text(value, row.decimals));
    else if (row.unit[0] != '\0')
        text = decimal_text(value, row.decimals).append(" ").append(row.unit);
    else
        text = decimal_text(value, row.decimals);
    if (text.size() > kLongest) text.resize(kLongest);
    return text;
}

} // namespace velmorant::ui
