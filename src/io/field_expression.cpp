// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/field_expression.h"

#include <muParser.h>

#include <cmath>

namespace veltrim::detail {

namespace {

// A parser of the formula on the variables x and y; muparser parses on the first
// evaluation, which is where a bad formula shows.
struct Formula {
    mu::Parser parser;
    double x = 0.5, y = 0.5;

    explicit Formula(const std::string& expression)
    {
        parser.DefineVar("x", &x);
        parser.DefineVar("y", &y);
        parser.SetExpr(expression);
    }
};

std::string Describe(const mu::Parser::exception_type& e)
{
    std::string text = e.GetMsg();
    // Most of its messages say where; those that do not get the position added.
    if (e.GetPos() >= 0 && text.find("position") == std::string::npos)
        text += " at position " + std::to_string(e.GetPos());
    return text;
}

// muparser takes "x = 0.3" as an assignment to the variable, whose value is then 0.3
// everywhere: a formula of V reads x and y and sets nothing (a comparison is "==").
const char* Assigned(const Formula& f)
{
    const mu::ParserByteCode& code = f.parser.GetByteCode();
    const mu::SToken* token = code.GetBase();
    for (std::size_t i = 0; token && i < code.GetSize() && token[i].Cmd != mu::cmEND; ++i)
        if (token[i].Cmd == mu::cmASSIGN)
            return token[i].Oprt.ptr == &f.y ? "y" : "x";
    return nullptr;
}

} // namespace

std::string FieldExpressionError(const std::string& expression)
{
    try {
        Formula f(expression);
        f.parser.Eval();
        // A list "a, b" is several formulas, of which muparser would keep the last.
        if (f.parser.GetNumResults() != 1)
            return "it gives " + std::to_string(f.parser.GetNumResults()) + " values, separated by commas; V is one";
        if (const char* name = Assigned(f))
            return std::string("'=' would give ") + name + " a value (a comparison is '==')";
    } catch (const mu::Parser::exception_type& e) {
        return Describe(e);
    }
    return std::string();
}

bool AddFieldExpression(const std::string& expression, const LatticeWalls& walls, std::vector<double>& field,
                        FieldCell& notFinite, std::string& error)
{
    error = FieldExpressionError(expression);
    if (!error.empty())
        return false;
    const int side = walls.side;
    try {
        Formula f(expression);
        for (int r = 0; r < side; ++r) {
            f.y = CellY(r, side);
            for (int c = 0; c < side; ++c) {
                const std::size_t cell = std::size_t(r) * side + c;
                if (walls.wall[cell])
                    continue;
                f.x = CellX(c, side);
                const double v = f.parser.Eval();
                if (!std::isfinite(v)) {
                    notFinite = {c, r, v};
                    return false;
                }
                field[cell] += v;
            }
        }
    } catch (const mu::Parser::exception_type& e) {
        error = Describe(e);
        return false;
    }
    return true;
}

} // namespace veltrim::detail
