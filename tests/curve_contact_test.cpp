#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "curves_contact.hpp"
#include "test_support.hpp"

namespace quorl {
namespace {

using point = std::array<double, 2>;  // (z, r)

curve_t curve_of(const std::vector<point>& pts, const char* method = "linear", const char* extrap = "extrap") {
    array2d p(2, static_cast<int>(pts.size()));
    for (int j = 1; j <= p.size2(); ++j) {
        p(1, j) = pts[static_cast<std::size_t>(j - 1)][0];
        p(2, j) = pts[static_cast<std::size_t>(j - 1)][1];
    }
    return new_curve(p, method, extrap);
}

// The vertical line z = 0 from r = 0 to 1.
curve_t vertical_line() { return curve_of({{0.0, 0.0}, {0.0, 1.0}}); }

// A contact where the second curve crosses the first at (z, r) with parameters s_a and s_b.
void expect_crossing(const std::optional<curve_contact>& c, double z, double r, double s_a, double s_b) {
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->crosses);
    EXPECT_NEAR(c->z, z, 1e-12);
    EXPECT_NEAR(c->r, r, 1e-12);
    EXPECT_NEAR(c->s_a, s_a, 1e-12);
    EXPECT_NEAR(c->s_b, s_b, 1e-12);
}

TEST(CurveContact, ClearCrossingGivesItsPointOnTheFirstCurve) {
    const curve_t rising = curve_of({{0.0, 0.0}, {1.0, 0.5}});
    const curve_t upright = curve_of({{0.5, -1.0}, {0.5, 1.0}});
    expect_crossing(first_contact(rising, upright, 1e-9), 0.5, 0.25, std::sqrt(0.3125), 1.25);
    expect_crossing(first_contact(upright, rising, 1e-9), 0.5, 0.25, 1.25, std::sqrt(0.3125));
}

// Curve b bends towards the line z = 0 and back, its nearest point at r = 0.5 and z = gap.
TEST(CurveContact, TouchCrossingAndGapAroundTheTolerance) {
    const double tol = 1e-6;
    const struct {
        const char* method;
        double gap;            // in tolerances
        const char* expected;  // "none", "touches" or "crosses"
    } cases[] = {
        {"pchip", 0.0, "touches"},  {"linear", 0.0, "touches"},   {"linear", 0.9, "touches"},
        {"linear", 1.1, "none"},    {"pchip", 2.5, "none"},       {"linear", 1e3, "none"},
        {"pchip", -1e3, "crosses"}, {"linear", -0.9, "crosses"},  // two crossings close together
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + ", gap " + std::to_string(c.gap));
        const double z = c.gap * tol;
        const curve_t bend = curve_of({{z + 0.1, 0.2}, {z, 0.5}, {z + 0.1, 0.8}}, c.method);
        const std::optional<curve_contact> found = first_contact(vertical_line(), bend, tol);
        if (std::string(c.expected) == "none") {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->crosses ? "crosses" : "touches", std::string(c.expected));
        EXPECT_EQ(found->z, 0.0);
        EXPECT_NEAR(found->r, 0.5, c.gap >= 0.0 ? 1e-7 : 0.05);  // a crossing lies off the middle
    }

    // Parallel lines: within the tolerance all along they touch.
    const curve_t near = curve_of({{0.5 * tol, 0.0}, {0.5 * tol, 1.0}});
    const std::optional<curve_contact> parallel = first_contact(vertical_line(), near, tol);
    ASSERT_TRUE(parallel.has_value());
    EXPECT_FALSE(parallel->crosses);
    EXPECT_FALSE(first_contact(vertical_line(), curve_of({{3.0 * tol, 0.0}, {3.0 * tol, 1.0}}), tol).has_value());
}

// A bend whose nearest point to a straight line lies between two of its defining points, where
// its pieces' chords cut inside it: the tolerance holds there too.
TEST(CurveContact, NearestPlaceBetweenDefiningPoints) {
    const double tol = 1e-9;
    for (const double angle : {0.3, 1.1, 2.0}) {
        const point t = {std::cos(angle), std::sin(angle)};
        const point n = {-t[1], t[0]};
        const curve_t line = curve_of({{-t[0], -t[1]}, {t[0], t[1]}});
        // Four points of a parabola opening away from the line, its vertex between the middle two.
        std::vector<point> pts;
        for (double u : {-0.3, -0.07, 0.12, 0.3}) pts.push_back({u * t[0] + u * u * n[0], u * t[1] + u * u * n[1]});
        curve_t bend = curve_of(pts, "pchip");
        // The bend's least height above the line: a golden-section search between the middle two.
        const auto height = [&](double s) {
            const std::vector<double> x = bend.at_1(s);
            return x[0] * n[0] + x[1] * n[1];
        };
        double lo = bend.arc_length[1], hi = bend.arc_length[2];
        for (int k = 0; k < 200; ++k) {
            const double m1 = lo + (hi - lo) * 0.382, m2 = hi - (hi - lo) * 0.382;
            if (height(m1) < height(m2)) hi = m2;
            else lo = m1;
        }
        const double least = height(0.5 * (lo + hi));
        // Well inside the piece, and well below its ends.
        ASSERT_GT(lo - bend.arc_length[1], 0.01);
        ASSERT_GT(bend.arc_length[2] - hi, 0.01);
        ASSERT_LT(least, std::min(height(bend.arc_length[1]), height(bend.arc_length[2])) - 1e-4);
        for (const double gap : {0.0, 3.0, 10.0}) {
            SCOPED_TRACE(std::to_string(angle) + ", gap " + std::to_string(gap));
            curve_t moved = bend;
            const double shift[2] = {(gap * tol - least) * n[0], (gap * tol - least) * n[1]};
            moved.move_by(shift);
            const std::optional<curve_contact> c = first_contact(line, moved, tol);
            if (gap > 2.0) {
                EXPECT_FALSE(c.has_value());
                continue;
            }
            ASSERT_TRUE(c.has_value());
            EXPECT_FALSE(c->crosses);
            const std::vector<double> nearest = moved.at_1(0.5 * (lo + hi));
            EXPECT_NEAR(c->z, nearest[0], 1e-6);
            EXPECT_NEAR(c->r, nearest[1], 1e-6);
        }
    }
}

TEST(CurveContact, OnlyOverTheUsableRanges) {
    // The horizontal line r = 1.5 meets the line z = 0 past its last point.
    const curve_t across = curve_of({{-1.0, 1.5}, {1.0, 1.5}});
    curve_t line = vertical_line();
    EXPECT_FALSE(first_contact(line, across, 1e-9).has_value());
    line.s_end = 2.0;  // extended past its last point
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        curve_t a = line;
        if (reversed) std::swap(a.s_begin, a.s_end);
        expect_crossing(first_contact(a, across, 1e-9), 0.0, 1.5, 1.5, 1.0);
    }
    curve_t short_of_it = across;
    short_of_it.s_end = 0.9;  // ends at z = -0.1
    EXPECT_FALSE(first_contact(line, short_of_it, 1e-9).has_value());

    // A curve not defined where its range reaches meets nothing and has an empty box.
    curve_t undefined = curve_of({{0.0, 0.0}, {0.0, 1.0}}, "linear", "NaN");
    undefined.s_end = 2.0;
    EXPECT_FALSE(first_contact(undefined, across, 1e-9).has_value());
    EXPECT_FALSE(first_contact(across, undefined, 1e-9).has_value());
    EXPECT_EQ(bounding_box(undefined).z_min, std::numeric_limits<double>::infinity());

    array2d one_coordinate(1, 2);
    one_coordinate(1, 2) = 1.0;
    EXPECT_STOP(bounding_box(new_curve(one_coordinate)), "curve contacts and boxes require curves of at least 2 coordinates");
}

// A tolerance that is not a finite number at or above 0 ends the run, prepared curves or not: a
// NaN or infinite one would take every box for near, the empty leaves past the last of three
// pieces too.
TEST(CurveContact, ToleranceMustBeAFiniteNumberAtOrAboveZero) {
    const curve_t three_pieces = curve_of({{0.0, 0.0}, {0.0, 0.3}, {0.0, 0.6}, {0.0, 1.0}});
    const curve_t across = curve_of({{-1.0, 0.5}, {1.0, 0.5}});
    const curve_pieces a(three_pieces);
    const curve_pieces b(across);
    const double inf = std::numeric_limits<double>::infinity();
    for (const double tol : {std::numeric_limits<double>::quiet_NaN(), -1e-9, -inf, inf}) {
        SCOPED_TRACE(tol);
        const char* refusal = "curve contacts require a tolerance that is a finite number at or above 0";
        EXPECT_STOP(first_contact(three_pieces, across, tol), refusal);
        EXPECT_STOP(first_contact(a, b, tol), refusal);
        EXPECT_STOP(first_contact(b, a, tol), refusal);
    }
    // At 0 curves that cross still meet.
    expect_crossing(first_contact(a, b, 0.0), 0.0, 0.5, 0.5, 1.0);
}

TEST(CurveContact, BoundingBoxHoldsTheCurveOverItsRange) {
    // A linear curve's box is that of its points in range, the range's ends on its extension.
    curve_t tent = curve_of({{0.0, 0.0}, {1.0, 1.0}, {2.0, 0.0}});
    tent.s_begin = -std::sqrt(2.0);  // z = r = -1
    tent.s_end = std::sqrt(2.0);     // the middle point
    const plane_box b = bounding_box(tent);
    EXPECT_NEAR(b.z_min, -1.0, 1e-15);
    EXPECT_NEAR(b.r_min, -1.0, 1e-15);
    EXPECT_NEAR(b.z_max, 1.0, 1e-15);
    EXPECT_NEAR(b.r_max, 1.0, 1e-15);
    EXPECT_NEAR(b.diagonal(), std::sqrt(8.0), 1e-14);

    // A bent curve lies inside its box, whichever way its range runs, and the box comes close.
    curve_t bent = curve_of({{0.0, 0.0}, {0.3, 0.5}, {0.0, 1.0}, {0.2, 1.4}}, "pchip");
    bent.s_begin = -0.4;  // where the first piece, extended, bends back
    bent.s_end = bent.arc_length.back() + 0.1;
    curve_t reversed = bent;
    std::swap(reversed.s_begin, reversed.s_end);
    const plane_box box = bounding_box(bent);
    const plane_box box_reversed = bounding_box(reversed);
    EXPECT_EQ(box.z_min, box_reversed.z_min);
    EXPECT_EQ(box.r_max, box_reversed.r_max);
    plane_box samples;
    for (int k = 0; k <= 1000; ++k) {
        const std::vector<double> x = bent.at_1(bent.s_begin + (bent.s_end - bent.s_begin) * k / 1000.0);
        samples.add(x[0], x[1]);
    }
    EXPECT_LE(box.z_min, samples.z_min);
    EXPECT_GE(box.z_max, samples.z_max);
    EXPECT_LE(box.r_min, samples.r_min);
    EXPECT_GE(box.r_max, samples.r_max);
    EXPECT_LT(box.diagonal(), 1.1 * samples.diagonal());
}

// ---- The property test: random curves against a dense-polyline check. ----

// Uniform reals from a fixed seed, the same on every platform.
class draws {
public:
    explicit draws(std::uint64_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(engine_() >> 11) * 0x1p-53; }
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

private:
    std::mt19937_64 engine_;
};

double cross(point a, point b) { return a[0] * b[1] - a[1] * b[0]; }
point minus(point a, point b) { return {a[0] - b[0], a[1] - b[1]}; }
double length(point a) { return std::hypot(a[0], a[1]); }

double point_to_segment(point x, point a, point b) {
    const point d = minus(b, a);
    const double l2 = d[0] * d[0] + d[1] * d[1];
    const double t = l2 > 0.0 ? std::clamp(((x[0] - a[0]) * d[0] + (x[1] - a[1]) * d[1]) / l2, 0.0, 1.0) : 0.0;
    return length(minus(x, {a[0] + t * d[0], a[1] + t * d[1]}));
}

// Whether x lies to the left of the line from p to q; a point on the line counts as right, the
// same for every segment that shares it, so that the count of crossings keeps its parity when
// one curve passes through a vertex of the other.
bool left_of(point p, point q, point x) { return cross(minus(q, p), minus(x, p)) > 0.0; }

bool segments_cross(point a0, point a1, point b0, point b1) {
    return left_of(b0, b1, a0) != left_of(b0, b1, a1) && left_of(a0, a1, b0) != left_of(a0, a1, b1);
}

double segment_distance(point a0, point a1, point b0, point b1) {
    if (segments_cross(a0, a1, b0, b1)) return 0.0;
    return std::min({point_to_segment(a0, b0, b1), point_to_segment(a1, b0, b1), point_to_segment(b0, a0, a1),
                     point_to_segment(b1, a0, a1)});
}

// The curve over its usable range as a polyline through n + 1 evenly spaced parameters and every
// defining point in range, with a bound for each segment on how far the curve strays from it
// (twice the distance of the curve's point at the segment's middle: the pieces are cubics).
struct polyline {
    std::vector<double> s;
    std::vector<point> v;
    std::vector<double> stray;  // one per segment
};

point point_of(const curve_t& c, double s) {
    point x;
    c.at_1(s, x);
    return x;
}

double stray_of(const curve_t& c, double s0, double s1, point x0, point x1) {
    return 2.0 * point_to_segment(point_of(c, 0.5 * (s0 + s1)), x0, x1) + 1e-15;
}

polyline polyline_of(const curve_t& c, int n) {
    std::vector<double> s;
    for (int k = 0; k <= n; ++k) s.push_back(c.s_begin + (c.s_end - c.s_begin) * k / n);
    const double lo = std::min(c.s_begin, c.s_end);
    const double hi = std::max(c.s_begin, c.s_end);
    for (double a : c.arc_length)
        if (a > lo && a < hi) s.push_back(a);
    std::sort(s.begin(), s.end());
    polyline p;
    p.s = s;
    for (double x : s) p.v.push_back(point_of(c, x));
    for (std::size_t k = 0; k + 1 < s.size(); ++k) p.stray.push_back(stray_of(c, s[k], s[k + 1], p.v[k], p.v[k + 1]));
    return p;
}

// A bound below the distance of curves a and b over the parameter spans [a0, a1] and [b0, b1],
// their chords halved again and again where they come within the margin, until the curves stray
// from them by far less than the margin.
double finer_lower(const curve_t& a, double a0, double a1, const curve_t& b, double b0, double b1, double margin,
                   int depth) {
    const point xa0 = point_of(a, a0), xa1 = point_of(a, a1), xb0 = point_of(b, b0), xb1 = point_of(b, b1);
    const double stray = stray_of(a, a0, a1, xa0, xa1) + stray_of(b, b0, b1, xb0, xb1);
    const double lower = segment_distance(xa0, xa1, xb0, xb1) - stray;
    if (lower > margin || stray < 1e-3 * margin || depth == 0) return lower;
    const double am = 0.5 * (a0 + a1), bm = 0.5 * (b0 + b1);
    return std::min({finer_lower(a, a0, am, b, b0, bm, margin, depth - 1), finer_lower(a, a0, am, b, bm, b1, margin, depth - 1),
                     finer_lower(a, am, a1, b, b0, bm, margin, depth - 1), finer_lower(a, am, a1, b, bm, b1, margin, depth - 1)});
}

double distance_to(point x, const polyline& p) {
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < p.v.size(); ++k)
        d = std::min(d, point_to_segment(x, p.v[k], p.v[k + 1]) - p.stray[k]);
    return d;
}

// What the polylines tell of two curves a and b.
struct reference {
    double lower = std::numeric_limits<double>::infinity();  // bound below the curves' distance
    double exact = std::numeric_limits<double>::infinity();  // the polylines' distance
    double max_stray = 0.0;
    int crossings = 0;
    point crossing{};          // the last crossing found
    double crossing_sine = 0;  // of the angle there
    double crossing_stray = 0;
    std::size_t crossing_a = 0, crossing_b = 0;  // its segments
    std::vector<std::array<std::size_t, 2>> near_pairs;  // segments within the margin given
};

reference compare(const polyline& a, const polyline& b, double margin) {
    reference ref;
    for (std::size_t i = 0; i + 1 < a.v.size(); ++i) {
        ref.max_stray = std::max(ref.max_stray, a.stray[i]);
        for (std::size_t j = 0; j + 1 < b.v.size(); ++j) {
            const point a0 = a.v[i], a1 = a.v[i + 1], b0 = b.v[j], b1 = b.v[j + 1];
            // Segments whose boxes lie farther apart than the margin count for nothing below.
            const double stray = a.stray[i] + b.stray[j];
            const double reach = margin + stray;
            if (std::min(a0[0], a1[0]) - std::max(b0[0], b1[0]) > reach ||
                std::min(b0[0], b1[0]) - std::max(a0[0], a1[0]) > reach ||
                std::min(a0[1], a1[1]) - std::max(b0[1], b1[1]) > reach ||
                std::min(b0[1], b1[1]) - std::max(a0[1], a1[1]) > reach)
                continue;
            const double d = segment_distance(a0, a1, b0, b1);
            ref.exact = std::min(ref.exact, d);
            ref.lower = std::min(ref.lower, d - stray);
            if (d - stray <= margin) ref.near_pairs.push_back({i, j});
            if (segments_cross(a0, a1, b0, b1)) {
                ++ref.crossings;
                const point da = minus(a1, a0), db = minus(b1, b0);
                const double t = cross(minus(b0, a0), db) / cross(da, db);
                ref.crossing = {a0[0] + t * da[0], a0[1] + t * da[1]};
                ref.crossing_sine = std::fabs(cross(da, db)) / (length(da) * length(db));
                ref.crossing_stray = stray;
                ref.crossing_a = i;
                ref.crossing_b = j;
            }
        }
    }
    for (double s : b.stray) ref.max_stray = std::max(ref.max_stray, s);
    return ref;
}

// A curve from about hub (r = 0.2) to shroud (0.3) near z = z0: leaned, bent, sometimes with a
// spike between two close points, linear or pchip, its range trimmed or reaching past its ends.
curve_t random_edge(draws& d, double z0, bool linear) {
    const int n = 2 + d.below(6);
    std::vector<point> pts;
    const double lean = d.chance(0.5) ? d.uniform(-0.8, 0.8) : 0.0;
    const double bend = d.chance(0.6) ? d.uniform(0.0, 0.05) : 0.0;
    for (int k = 0; k < n; ++k) {
        const double r = 0.2 + 0.1 * k / (n - 1) + (k > 0 && k < n - 1 ? d.uniform(-0.03, 0.03) / n : 0.0);
        pts.push_back({z0 + lean * (r - 0.25) + d.uniform(-bend, bend), r});
    }
    if (d.chance(0.2)) {  // a spike between two points
        const std::size_t k = static_cast<std::size_t>(d.below(n - 1));
        pts.insert(pts.begin() + static_cast<long>(k) + 1,
                   {pts[k][0] + d.uniform(-0.08, 0.08), 0.5 * (pts[k][1] + pts[k + 1][1])});
    }
    if (d.chance(0.2)) std::reverse(pts.begin(), pts.end());
    curve_t c = curve_of(pts, linear ? "linear" : "pchip");
    const double L = c.arc_length.back();
    c.s_begin = d.chance(0.5) ? 0.0 : d.uniform(-0.2, 0.2) * L;
    c.s_end = d.chance(0.5) ? L : d.uniform(0.8, 1.2) * L;
    if (d.chance(0.1)) std::swap(c.s_begin, c.s_end);
    return c;
}

// A bend through five points on a parabola whose vertex lies `gap` from curve a at its
// parameter s, opening away from a (or reaching across it, for a negative gap). Linear, it is a
// corner; pchip, one of its coordinates runs one way through the vertex, so that it keeps its
// speed there.
curve_t bend_near(draws& d, const curve_t& a, double s, double gap) {
    const std::vector<double> x = a.at_1(s);
    const std::vector<double> t = a.tangent_at(s);
    const double side = d.chance(0.5) ? 1.0 : -1.0;
    const point n = {-side * t[1], side * t[0]};
    const double width = d.uniform(0.005, 0.03);
    const double depth = d.uniform(0.2, 3.0) * width;
    std::vector<point> pts;
    for (double u : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        const double along = u * width;
        const double off = gap + depth * u * u;
        pts.push_back({x[0] + along * t[0] + off * n[0], x[1] + along * t[1] + off * n[1]});
    }
    return curve_of(pts, d.chance(0.5) ? "linear" : "pchip");
}

// A curve through curve a's point at parameter s, at an angle to it, slightly bent.
curve_t across(draws& d, const curve_t& a, double s) {
    const std::vector<double> x = a.at_1(s);
    const double angle = std::atan2(a.tangent_at(s)[1], a.tangent_at(s)[0]) + d.uniform(0.2, 2.9);
    const point t = {std::cos(angle), std::sin(angle)};
    const point n = {-t[1], t[0]};
    const double bend = d.uniform(-0.2, 0.2);
    std::vector<point> pts;
    for (double along : {-0.04, -0.01, 0.015, 0.05}) {
        const double off = bend * along * along * 10.0;
        pts.push_back({x[0] + along * t[0] + off * n[0], x[1] + along * t[1] + off * n[1]});
    }
    return curve_of(pts, d.chance(0.5) ? "linear" : "pchip");
}

TEST(CurveContact, AgreesWithADensePolylineOnRandomCurves) {
    draws d(20261212);
    int checked_none = 0, checked_contact = 0, checked_crosses = 0, checked_touches = 0;
    for (int trial = 0; trial < 800; ++trial) {
        SCOPED_TRACE(trial);
        const int family = trial % 4;
        const curve_t a = random_edge(d, 0.1, d.chance(0.5));
        // A place on a: at random, or at one of its defining points (a break between two of its
        // pieces) when it has one inside its range.
        double s = a.s_begin + (a.s_end - a.s_begin) * d.uniform(0.1, 0.9);
        if (d.chance(0.5))
            for (double x : a.arc_length)
                if (x > std::min(a.s_begin, a.s_end) && x < std::max(a.s_begin, a.s_end)) s = x;
        curve_t b;
        if (family == 0) {  // another edge, anywhere from far apart to across
            b = random_edge(d, 0.1 + d.uniform(-0.15, 0.15), d.chance(0.5));
        } else if (family == 1) {  // a curve across a at that place
            b = across(d, a, s);
        } else {  // a bend near, on or across a there
            const double gaps[] = {0.0, 0.5, 0.9, 1.1, 1.5, 3.0, 100.0, -0.5, -1e4};
            b = bend_near(d, a, s, gaps[d.below(9)] * 1e-10);
        }

        const polyline pa = polyline_of(a, 200);
        const polyline pb = polyline_of(b, 200);
        const double tol = 1e-10;  // about 2^-30 of the curves' extent, as in the mesh
        const double margin = 2.0 * tol + 1e-12;
        const reference ref = compare(pa, pb, margin);
        const std::optional<curve_contact> c = first_contact(a, b, tol);
        // Where the polylines come near without crossing, a finer look tells near from apart.
        double lower = ref.lower;
        if (ref.crossings == 0 && !ref.near_pairs.empty()) {
            lower = std::numeric_limits<double>::infinity();
            for (const auto& [i, j] : ref.near_pairs)
                lower = std::min(lower, finer_lower(a, pa.s[i], pa.s[i + 1], b, pb.s[j], pb.s[j + 1], margin, 40));
        }

        // Never a contact where the curves stay more than 2 tol apart; always one where the
        // polylines cross an odd number of times (so the curves do, their ends clear of each other).
        const bool ends_clear = std::min({distance_to(pa.v.front(), pb), distance_to(pa.v.back(), pb),
                                          distance_to(pb.v.front(), pa), distance_to(pb.v.back(), pa)}) > margin;
        if (lower > margin) {
            EXPECT_FALSE(c.has_value()) << lower;
            ++checked_none;
        }
        if (ref.crossings % 2 == 1 && ends_clear) {
            EXPECT_TRUE(c.has_value());
            ++checked_contact;
        }
        // Linear curves are their polylines: a contact exactly where they come within tol.
        const bool exact = ref.max_stray < 1e-13;
        if (exact && std::fabs(ref.exact - tol) > 0.05 * tol) {
            EXPECT_EQ(c.has_value(), ref.exact <= tol) << ref.exact / tol;
            ++checked_contact;
        }
        if (!c) continue;

        // The place is on a, and b passes near it. How near depends on how well the search for
        // the exact place does: at a sharp bend of a, the sides of a can lie in the way.
        const point x = {c->z, c->r};
        EXPECT_LE(distance_to(x, pa), 1e-12);
        EXPECT_LE(distance_to(x, pb), 1e-4);

        // One clear crossing, the curves apart elsewhere: b crosses a there.
        const auto next_to = [](std::size_t i, std::size_t j) { return i + 1 >= j && j + 1 >= i; };
        const bool near_only_there = std::all_of(ref.near_pairs.begin(), ref.near_pairs.end(), [&](const auto& p) {
            return next_to(p[0], ref.crossing_a) && next_to(p[1], ref.crossing_b);
        });
        if (ref.crossings == 1 && ends_clear && ref.crossing_sine > 0.05 && near_only_there) {
            EXPECT_TRUE(c->crosses);
            EXPECT_LE(length(minus(x, ref.crossing)), 2.0 * ref.crossing_stray / ref.crossing_sine + 1e-12);
            ++checked_crosses;
        }
        // Linear curves within tol of each other and nowhere across: a touch.
        if (exact && ref.crossings == 0 && ref.exact <= 0.9 * tol && ends_clear) {
            EXPECT_FALSE(c->crosses);
            EXPECT_LE(distance_to(x, pb), margin);
            ++checked_touches;
        }
    }
    // The draws reach every kind of case.
    EXPECT_GT(checked_none, 100);
    EXPECT_GT(checked_contact, 100);
    EXPECT_GT(checked_crosses, 100);
    EXPECT_GT(checked_touches, 15);
}

}  // namespace
}  // namespace quorl
