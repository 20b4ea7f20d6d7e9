#pragma once

#include <cmath>

// A label is drawn in the printer's dots. A code whose modules are not all the
// same whole number of dots prints with bars one dot wider or narrower here and
// there, and scanners read wrong widths; these place modules on whole dots.
namespace PrinterDots {

// The whole dots each of count modules gets within length dots (the most that
// fits); 0 when not even one dot per module fits.
inline int ModuleDots(double length, int count)
{
    if (count <= 0 || !std::isfinite(length) || length <= 0)
        return 0;
    // A length that is a whole number of dots up to rounding still holds them.
    return int(std::floor(length / count + 1e-6));
}

// The dot edge nearest to a position.
inline int Snap(double position)
{
    return int(std::lround(position));
}

}  // namespace PrinterDots
