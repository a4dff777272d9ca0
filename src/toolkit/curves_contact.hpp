#pragma once
// Where curves meet, in the plane of their first two coordinates (z, r). The functions below need
// curves of at least two coordinates: fewer end the run.

#include <limits>
#include <memory>
#include <optional>

#include "curves.hpp"

namespace quorl {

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

private:
    struct tree;  // the pieces under a tree of their boxes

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
// not finite. A tol that is not a finite number at or above 0 ends the run.
std::optional<curve_contact> first_contact(const curve_pieces& a, const curve_pieces& b, double tol);
// The same for curves not prepared beforehand.
std::optional<curve_contact> first_contact(const curve_t& a, const curve_t& b, double tol);

}  // namespace quorl
