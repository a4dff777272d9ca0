#pragma once
// Curves through points in any number of coordinates, parameterised by cumulative chord length.
// In this system coordinate 1 is the axial position z and coordinate 2 the radius r (m).

#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "array2d.hpp"
#include "interpolation.hpp"

namespace quorl {

struct curve_t {
    double s_begin = 0.0;             // start of the usable parameter range
    double s_end = 0.0;               // end of the usable parameter range
    std::vector<double> arc_length;   // parameter of each defining point (first 0)
    array2d points;                   // (ndim, npts): one column per defining point
    method_word method;               // interpolation method handed to interp1
    rule_word extrap;                 // out-of-range rule handed to interp1

    int ndim() const { return points.size1(); }
    int npts() const { return points.size2(); }

    // The central difference at s: the change of the point from s - h/2 to s + h/2 into dx, for
    // the step h = (s_end - s_begin) * 2^-26 that it returns. dx / h is the derivative.
    double difference_at(double s, std::span<double> dx) const;
    // Unit tangent at s (direction of growing parameter): dx / h above, normalised.
    std::vector<double> tangent_at(double s) const;
    void tangent_at(double s, std::span<double> t) const;
    // Moves every defining point by dx (one entry per coordinate); arc_length and range stay.
    void move_by(std::span<const double> dx);
    // The points at s(1..m): an (ndim, m) array.
    array2d at_n(vview s) const;
    // The point at s.
    std::vector<double> at_1(double s) const;
    // The point at s into x[0..ndim-1], without allocating (a shorter x gets the first coordinates;
    // so does a shorter dx or t in difference_at and tangent_at).
    void at_1(double s, std::span<double> x) const;
};

// A curve through points (ndim x npts), method default "pchip", extrap default "extrap".
curve_t new_curve(const array2d& points, std::string_view method = "pchip", std::string_view extrap = "extrap");

// Orthogonal projection of x onto the curve (x overwritten with the curve point found).
// s_out, when not null, receives the parameter; s_guess, when not null, is the start.
void project_to_curve(std::span<double> x, const curve_t& curve, double* s_out = nullptr,
                      const double* s_guess = nullptr);

// The meeting point of c1 and c2 by alternating projections (a point of c2).
std::vector<double> intersection(const curve_t& c1, const curve_t& c2,
                                 const std::vector<double>* x_guess = nullptr);

// Where curves meet, in the plane of their first two coordinates (z, r) (curves_contact.cpp).
// The functions below need curves of at least two coordinates: fewer end the run.

// A box with sides along z and r; empty as made.
struct plane_box {
    double z_min = std::numeric_limits<double>::infinity();
    double z_max = -std::numeric_limits<double>::infinity();
    double r_min = std::numeric_limits<double>::infinity();
    double r_max = -std::numeric_limits<double>::infinity();

    void add(double z, double r);
    void add(const plane_box& o);
    double diagonal() const;
};

// A place where two curves meet or come within a tolerance of each other.
struct curve_contact {
    double z = 0.0;        // the place: the point of the first curve nearest to the second curve's
    double r = 0.0;        // point at s_b
    double s_a = 0.0;      // the parameter of (z, r) on the first curve
    double s_b = 0.0;      // where the second curve comes nearest to the first around the contact
                           // (up to 2^-10 of its range past its usable range, for a contact at an end)
    bool crosses = false;  // the second curve passes from one side of the first to the other there,
                           // rather than touching it and turning back
};

// A curve prepared for the contact search: its cubic pieces over its usable range, under boxes.
// Made once per curve, it serves every search that the curve takes part in. The curve must
// outlive it.
class curve_pieces {
public:
    explicit curve_pieces(const curve_t& curve);
    ~curve_pieces();
    curve_pieces(curve_pieces&&) noexcept;
    curve_pieces& operator=(curve_pieces&&) noexcept;

    // A box that holds the curve over its usable range [s_begin, s_end] (either order): that of
    // the control points of its pieces, which can reach a little past the curve where it bends.
    // Empty when a point there is not finite.
    const plane_box& box() const;

    struct tree;  // the pieces and their boxes (curves_contact.cpp)

private:
    friend std::optional<curve_contact> first_contact(const curve_pieces& a, const curve_pieces& b, double tol);
    const curve_t* curve_;
    std::unique_ptr<tree> tree_;
};

// curve_pieces(curve).box().
plane_box bounding_box(const curve_t& curve);

// A place where curves a and b meet or come within tol of each other over their usable ranges,
// or none: one is always found where they meet, none where they stay more than 2 tol apart (for
// a tol well above the rounding of the points). Of several, the first the search reaches: it
// takes the pieces from the s_begin ends on. None when a point of either curve in its range is
// not finite.
std::optional<curve_contact> first_contact(const curve_pieces& a, const curve_pieces& b, double tol);
// The same for curves not prepared beforehand.
std::optional<curve_contact> first_contact(const curve_t& a, const curve_t& b, double tol);

}  // namespace quorl
