// SPDX-License-Identifier: GPL-3.0-or-later
#include "lattice/physical_units.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace veltrim::detail {

namespace {

// CODATA 2018: the reduced Planck constant (J s), the electron's mass (kg), and the
// electronvolt (J), the last exact.
constexpr double kHbar = 1.054571817e-34;
constexpr double kElectronMass = 9.1093837015e-31;
constexpr double kElectronVolt = 1.602176634e-19;
// The elementary charge (C) and Planck's constant (J s), both exact since 2019.
constexpr double kElementaryCharge = 1.602176634e-19;
constexpr double kPlanck = 6.62607015e-34;

} // namespace

bool ParseLength(const std::string& text, double& metres)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (text.empty() || ec != std::errc() || !std::isfinite(v) || !(v > 0.0))
        return false;
    std::string_view unit(ptr, std::size_t(end - ptr));
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    const struct {
        std::string_view name;
        double scale;
    } units[] = {
        {"m", 1.0},          {"nm", 1e-9},         {"um", 1e-6},  {"\xc2\xb5m", 1e-6}, // µ, the micro sign
        {"\xce\xbcm", 1e-6}, // μ, the Greek letter
        {"\xc3\x85", 1e-10}, // Å
        {"\xe2\x84\xab", 1e-10}, // Å, the angstrom sign
        {"A", 1e-10},
    };
    for (const auto& u : units)
        if (unit == u.name) {
            metres = v * u.scale;
            return std::isfinite(metres) && metres > 0.0;
        }
    return false;
}

double UnitInMilliElectronVolts(double metres, double electrons)
{
    const double pi = 3.14159265358979323846;
    const double joules = pi * pi * kHbar * kHbar / (2.0 * electrons * kElectronMass * metres * metres);
    return joules / kElectronVolt * 1e3;
}

double FluxOfTesla(double tesla, double metres)
{
    return tesla * metres * metres * kElementaryCharge / kPlanck;
}

std::vector<double> InMilliElectronVolts(const std::vector<double>& energy, double unitMeV)
{
    std::vector<double> mev(energy);
    for (double& e : mev)
        e *= unitMeV;
    return mev;
}

} // namespace veltrim::detail
