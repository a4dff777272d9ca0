/*
 * Reads the [machine] table of a TOML job into one process-wide machine state: the machine type,
 * the hub and shroud outlines, and one blade row per [[machine.blade_row]] entry. Each row's
 * leading and trailing edges are read as curves, shifted axially, then trimmed against the hub and
 * shroud outlines, so the outlines are loaded before any row. Per-row angle, chord and thickness
 * tables are interpolated over the arc lengths of an edge's points. Input that fails a check ends
 * the run through fatal, with a message that names the key.
 */
#include "machine.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "job_file.hpp"
#include "stop.hpp"
#include "strings.hpp"

namespace quorl {

bool machine_state::is_compressor() const { return same_word(machine_type, "compressor"); }
bool machine_state::is_turbine() const { return same_word(machine_type, "turbine"); }

// A function-local static, created on the first call and shared by every later caller;
// load_machine_description resets it in place.
machine_state& machine() {
    static machine_state state;
    return state;
}

// Each element under key is one point, itself an array of coordinates, stored as one column of
// points. The interpolation method comes from the optional key with "_type" appended (for
// "hub_outline", "hub_outline_type") and defaults to "pchip". The curve extrapolates beyond its
// ends.
curve_t load_curve_from_toml(const toml::table& table, std::string_view key) {
    const toml::array* array = get_array(table, key);
    if (array == nullptr) fatal(fmt::format("ERROR: load_curve_t_from_toml didn't found array {}", key));

    const int n = array_length(*array);
    if (n < 2) fatal(fmt::format("ERROR: curve_t {} requires at least 2 points", key));

    // Returns point i, counted from 1, and ends the run if it is missing or is not an array.
    const auto point_array = [&](int i) {
        const toml::node* node = array_element(*array, i);
        const toml::array* point = node != nullptr ? node->as_array() : nullptr;
        if (point == nullptr) fatal(fmt::format("ERROR: curve_t {} point {} is not an array", key, i));
        return point;
    };

    // The coordinate count is taken from the first point, and every other point must match it.
    const int d = array_length(*point_array(1));
    if (d < 2) fatal(fmt::format("ERROR: curve_t {} requires at least 2 coordinates per point", key));

    // A coordinate that is not a number and a third coordinate are reported after every point
    // has passed the count checks, so that those messages come first.
    array2d points(d, n);
    bool all_numbers = true;
    for (int i = 1; i <= n; ++i) {
        const toml::array* point = point_array(i);
        if (array_length(*point) != d) fatal(fmt::format("ERROR: curve_t {}has unequal number of coordinates", key));
        for (int c = 1; c <= d; ++c) {
            if (read_node(array_element(*point, c), points(c, i)) != stat_success) all_numbers = false;
        }
    }
    if (!all_numbers) fatal(fmt::format("ERROR: curve_t {} has a coordinate that is not a number", key));
    // The axial shift and the trimming work in the meridional plane (z, r) only.
    if (d != 2) fatal(fmt::format("ERROR: curve_t {} must have exactly 2 coordinates (z, r) per point", key));

    std::string method;
    if (get_value(table, std::string(key) + "_type", method) != stat_success) method = "pchip";
    return new_curve(points, method, "extrap");
}

// Reads one value per point of the edge and interpolates it over x, the arc lengths of those
// points. For example, x = {0, 0.02, 0.05} needs exactly three numbers under key.
interp1_t load_interpolation_from_toml(const toml::table& table, std::string_view key, const std::vector<double>& x) {
    const toml::array* array = get_array(table, key);
    if (array == nullptr) fatal(fmt::format("Didn't found '[machine.blade.{}]", key));

    std::vector<double> values;
    // A nonzero bad gives the element that is not a number. A size mismatch is reported before it.
    const int bad = array_to_reals(*array, values);
    if (values.size() != x.size())
        fatal(fmt::format("Size of '[machine.blade.{}] is icompatible with LE/TE length", key));
    if (bad != 0) fatal(fmt::format("ERROR: [machine.blade.{}] element {} is not a number", key, bad));

    return create_interp1_t(vview(x), vview(values), "pchip", "extrap");
}

// Only s_begin and s_end change: the edge's points and arc_length stay as read, so tables built on
// arc_length afterwards use the untrimmed points.
void trim_blade_edge(curve_t& edge) {
    const machine_state& mach = machine();

    // Hub end: meet the hub outline, then take the parameter of that point on the edge.
    const double s0 = edge.s_begin;
    // The search for the crossing starts from the edge's present hub-end point.
    std::vector<double> guess = edge.at_1(s0);
    std::vector<double> x = intersection(mach.hub_outline, edge, &guess);
    // Keeps the (z, r) pair that the projection below works in.
    x.resize(2);
    double s_new = s0;
    // Writes the parameter of the meeting point into s_new, starting the search from s0. x is also
    // moved onto the edge.
    project_to_curve(x, edge, &s_new, &s0);
    edge.s_begin = s_new;

    // Shroud end, with the new s_begin already in force.
    const double s1 = edge.s_end;
    guess = edge.at_1(s1);
    x = intersection(mach.shroud_outline, edge, &guess);
    x.resize(2);
    s_new = s1;
    project_to_curve(x, edge, &s_new, &s1);
    edge.s_end = s_new;
}

namespace {

// A table of a row whose every value must pass `possible`; the first that does not ends the run
// with a message that names the key, the row, the element and the value.
template <class Possible>
void check_table_values(const interp1_t& table, std::string_view key, int k, const blade_row_t& row,
                        Possible possible, std::string_view rule) {
    // e counts from 0, while the message counts elements from 1.
    for (std::size_t e = 0; e < table.y_data.size(); ++e) {
        const double v = table.y_data[e];
        if (!possible(v))
            fatal(fmt::format("ERROR: [machine.blade.{}] element {} of row {} \"{}\" must be {} (found {})", key, e + 1, k,
                              row.name, rule, v));
    }
}

// k is the row's position, counted from 1, and is used only in messages and for the performance
// model. The edges are trimmed against machine().hub_outline and shroud_outline, so those must
// already be loaded.
void load_blade_row(blade_row_t& row, int k, const toml::table& T, bool compressor) {
    if (get_value(T, "name", row.name) != stat_success) row.name = "blade";
    std::int32_t number_of_blades = 0;
    if (get_value(T, "number_of_blades", number_of_blades) != stat_success)
        fatal("ERROR: didn't found 'number_of_blades' key in [[machine.blade_row]]!");
    row.number_of_blades = number_of_blades;
    // The models take the pitch as 2 pi r / Z: no blade, or a negative count, is no row.
    if (number_of_blades < 1)
        fatal(fmt::format("ERROR: number_of_blades of row {} \"{}\" in [[machine.blade_row]] must be at least 1 (found {})",
                          k, row.name, number_of_blades));
    if (get_value(T, "rotating", row.rotating) != stat_success)
        fatal("ERROR: didn't found 'rotating' key in [[machine.blade_row]]!");

    // For a compressor, a rotating row gets +1 and a stationary row -1. For a turbine, it is the
    // other way round: rotating -1, stationary +1.
    row.frame_sign = 1;
    if (compressor) {
        if (!row.rotating) row.frame_sign = -1;
    } else {
        if (row.rotating) row.frame_sign = -1;
    }

    row.leading_edge = load_curve_from_toml(T, "leading_edge");
    row.trailing_edge = load_curve_from_toml(T, "trailing_edge");

    // A default of 0.0 is passed to get_value, and any failed read is fatal.
    double axial_offset = 0.0;
    if (get_value(T, "axial_offset", axial_offset, 0.0) != stat_success)
        fatal("ERROR: axial_offset in [[machine.blade_row]] must be a number");
    // Shifts every point of both edges in z by the offset, with r unchanged. This is done before
    // trimming, so the edges are cut where they meet the outlines after the shift.
    const double dx[2] = {axial_offset, 0.0};
    row.leading_edge.move_by(dx);
    row.trailing_edge.move_by(dx);

    trim_blade_edge(row.leading_edge);
    trim_blade_edge(row.trailing_edge);

    row.inlet_angle = load_interpolation_from_toml(T, "inlet_angle", row.leading_edge.arc_length);
    row.outlet_angle = load_interpolation_from_toml(T, "outlet_angle", row.trailing_edge.arc_length);
    // Chord and thickness follow the leading edge in a compressor and the trailing edge in a
    // turbine. Their arrays need as many entries as that edge has points.
    const curve_t& edge = compressor ? row.leading_edge : row.trailing_edge;
    row.chord = load_interpolation_from_toml(T, "chord", edge.arc_length);
    check_table_values(row.chord, "chord", k, row, [](double c) { return c > 0.0 && std::isfinite(c); },
                       "positive and finite");
    row.relative_thickness = load_interpolation_from_toml(T, "relative_thickness", edge.arc_length);
    check_table_values(row.relative_thickness, "relative_thickness", k, row,
                       [](double t) { return t >= 0.0 && std::isfinite(t); }, "zero or positive and finite");

    // Built last, once the row's geometry and tables are in place.
    create_performance_model(row.performance_model, k, T);
}

}  // namespace

// The reset on the next line drops everything a previous call loaded.
void load_machine_description(const toml::table& root) {
    machine_state& mach = machine();
    mach = machine_state{};

    const toml::table* table = get_table(root, "machine");
    if (table == nullptr) fatal("ERROR: didn't found [machine] section!");

    if (get_value(*table, "type", mach.machine_type) != stat_success)
        fatal("ERROR: didn't found 'type' key in [machine]!");
    if (!mach.is_turbine() && !mach.is_compressor())
        fatal("ERROR: [machine.type] must be either 'turbine' or 'compressor'");

    // These must be read before the rows, since trim_blade_edge intersects each edge with them.
    mach.hub_outline = load_curve_from_toml(*table, "hub_outline");
    mach.shroud_outline = load_curve_from_toml(*table, "shroud_outline");

    const toml::array* rows = get_array(*table, "blade_row");
    if (rows == nullptr) fatal("ERROR: didn't found any [[machine.blade_row]] section!");

    // Sized once: each performance model refers back to its row.
    const int n = array_length(*rows);
    mach.blade_row = array1<blade_row_t>(n);
    const bool compressor = mach.is_compressor();
    // An empty blade_row array leaves the machine with no rows.
    for (int k = 1; k <= n; ++k) {
        const toml::node* node = array_element(*rows, k);
        const toml::table* T = node != nullptr ? node->as_table() : nullptr;
        if (T == nullptr) fatal(fmt::format("ERROR: [[machine.blade_row]] element {} is not a table", k));
        load_blade_row(mach.blade_row(k), k, *T, compressor);
    }
}

}  // namespace quorl
