// Numbers as text, the same whatever the process locale: hosts set it, and a locale with a decimal
// comma would turn "0.5" into 0 under strtod and print "0,5" under printf. Every number the graph
// editors, the link editing and the keyboard tools print or parse goes through this pair.
#pragma once

#include <string>
#include <string_view>

namespace velmorant::ui {

// `value` with exactly `decimals` digits after the point (clamped to 0..17), rounded to nearest;
// a value that rounds to zero has no minus sign, so a fader never shows "-0.0". Non-finite values
// print as "nan", "inf" or "-inf".
std::string decimal_text(double value, int decimals);
// The same with a "+" in front of every text that has no minus sign ("+0.50", "+0", "-3.0").
std::string signed_decimal_text(double value, int decimals);

// A finite decimal number, optionally signed ("+" or "-") and with an exponent, surrounded by at
// most spaces and tabs; false (and `out` untouched) for anything else, a trailing unit included.
bool parse_decimal(std::string_view text, double& out);

// The decimal number at the start of `text` after leading spaces and tabs, one optional "+" or
// "-" included; what follows it is ignored ("-.5x" gives -0.5). False (and `out` untouched) when no
// number starts there or it is not finite.
bool leading_decimal(std::string_view text, double& out);

} // namespace velmorant::ui
