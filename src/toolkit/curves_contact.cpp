#include "curves_contact.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "stop.hpp"

namespace quorl {

void plane_box::add(double z, double r) {
    z_min = std::min(z_min, z);
    z_max = std::max(z_max, z);
    r_min = std::min(r_min, r);
    r_max = std::max(r_max, r);
}

void plane_box::add(const plane_box& o) {
    z_min = std::min(z_min, o.z_min);
    z_max = std::max(z_max, o.z_max);
    r_min = std::min(r_min, o.r_min);
    r_max = std::max(r_max, o.r_max);
}

double plane_box::diagonal() const { return std::hypot(z_max - z_min, r_max - r_min); }

namespace {

// A point of the (z, r) plane.
struct point2 {
    double z;
    double r;
};

point2 operator+(point2 a, point2 b) { return {a.z + b.z, a.r + b.r}; }
point2 operator-(point2 a, point2 b) { return {a.z - b.z, a.r - b.r}; }
point2 operator*(double f, point2 a) { return {f * a.z, f * a.r}; }
double cross(point2 a, point2 b) { return a.z * b.r - a.r * b.z; }
double dot(point2 a, point2 b) { return a.z * b.z + a.r * b.r; }
point2 midpoint(point2 a, point2 b) { return 0.5 * (a + b); }
double distance(point2 a, point2 b) { return std::hypot(a.z - b.z, a.r - b.r); }

point2 point_at(const curve_t& c, double s) {
    double x[2];
    c.at_1(s, x);
    return {x[0], x[1]};
}

// Between two of its break points (the ends of its usable range and the defining points between
// them) a curve is one polynomial of at most third degree in its parameter: the linear or the
// piecewise cubic Hermite interpolant, and its extension past the end points alike. Four points
// of such a piece give it exactly as a cubic Bezier curve, which lies in the convex hull of its
// control points. Halving the pieces whose hulls come near each other finds every place where
// two curves come within the tolerance; pieces found apart are apart.

// One piece of a curve as a cubic Bezier curve: control points p[0..3] over the parameter range
// s0 to s1 (p[0] at s0, p[3] at s1).
struct curve_piece {
    double s0 = 0.0;
    double s1 = 0.0;
    point2 p[4];
};

void add(plane_box& box, const curve_piece& c) {
    for (const point2& x : c.p) box.add(x.z, x.r);
}

plane_box box_of(const curve_piece& c) {
    plane_box b;
    add(b, c);
    return b;
}

// Whether the boxes lie more than gap apart.
bool apart(const plane_box& a, const plane_box& b, double gap) {
    return b.z_min - a.z_max > gap || a.z_min - b.z_max > gap || b.r_min - a.r_max > gap || a.r_min - b.r_max > gap;
}

// The pieces of curve c from s_begin to s_end; none when a point is not finite.
std::vector<curve_piece> pieces_of(const curve_t& c) {
    if (c.ndim() < 2) fatal("curve contacts and boxes require curves of at least 2 coordinates");
    std::vector<double> breaks = {c.s_begin};
    const double lo = std::min(c.s_begin, c.s_end);
    const double hi = std::max(c.s_begin, c.s_end);
    std::vector<double> inner;
    for (double s : c.arc_length)
        if (s > lo && s < hi) inner.push_back(s);
    if (c.s_end < c.s_begin) std::reverse(inner.begin(), inner.end());
    breaks.insert(breaks.end(), inner.begin(), inner.end());
    breaks.push_back(c.s_end);

    std::vector<curve_piece> pieces;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double s0 = breaks[k];
        const double s1 = breaks[k + 1];
        if (s0 == s1) continue;
        const double h = (s1 - s0) / 3.0;
        curve_piece piece;
        piece.s0 = s0;
        piece.s1 = s1;
        piece.p[0] = point_at(c, s0);
        piece.p[3] = point_at(c, s1);
        // The cubic through p0, q1 (a third of the way), q2 (two thirds) and p3.
        const point2 u = 27.0 * point_at(c, s0 + h) - 8.0 * piece.p[0] - piece.p[3];
        const point2 v = 27.0 * point_at(c, s1 - h) - piece.p[0] - 8.0 * piece.p[3];
        piece.p[1] = (1.0 / 18.0) * (2.0 * u - v);
        piece.p[2] = (1.0 / 18.0) * (2.0 * v - u);
        for (const point2& x : piece.p)
            if (!std::isfinite(x.z) || !std::isfinite(x.r)) return {};
        pieces.push_back(piece);
    }
    return pieces;
}

// The two halves of a piece (de Casteljau at the middle of its parameter range).
void halve(const curve_piece& c, curve_piece& first, curve_piece& second) {
    const point2 a = midpoint(c.p[0], c.p[1]);
    const point2 b = midpoint(c.p[1], c.p[2]);
    const point2 d = midpoint(c.p[2], c.p[3]);
    const point2 ab = midpoint(a, b);
    const point2 bd = midpoint(b, d);
    const point2 mid = midpoint(ab, bd);
    const double s_mid = 0.5 * (c.s0 + c.s1);
    first = {c.s0, s_mid, {c.p[0], a, ab, mid}};
    second = {s_mid, c.s1, {mid, bd, d, c.p[3]}};
}

// The point of segment ab nearest to x, as the fraction t of the way from a to b.
double nearest_on_segment(point2 x, point2 a, point2 b) {
    const point2 d = b - a;
    const double length2 = dot(d, d);
    if (!(length2 > 0.0)) return 0.0;
    return std::clamp(dot(x - a, d) / length2, 0.0, 1.0);
}

// How far the piece can stray from its chord: the larger distance of its inner control points.
double flatness(const curve_piece& c) {
    double f = 0.0;
    for (int k : {1, 2}) {
        const double t = nearest_on_segment(c.p[k], c.p[0], c.p[3]);
        f = std::max(f, distance(c.p[k], c.p[0] + t * (c.p[3] - c.p[0])));
    }
    return f;
}

// The nearest points of the chords of two pieces, as fractions of the way along each.
struct chord_nearest {
    double distance;
    double ta;
    double tb;
};

chord_nearest nearest_of_chords(const curve_piece& a, const curve_piece& b) {
    const point2 a0 = a.p[0], a1 = a.p[3], b0 = b.p[0], b1 = b.p[3];
    const double o1 = cross(a1 - a0, b0 - a0);
    const double o2 = cross(a1 - a0, b1 - a0);
    const double o3 = cross(b1 - b0, a0 - b0);
    const double o4 = cross(b1 - b0, a1 - b0);
    if (((o1 < 0.0 && o2 > 0.0) || (o1 > 0.0 && o2 < 0.0)) && ((o3 < 0.0 && o4 > 0.0) || (o3 > 0.0 && o4 < 0.0)))
        return {0.0, o3 / (o3 - o4), o1 / (o1 - o2)};
    chord_nearest best{std::numeric_limits<double>::infinity(), 0.0, 0.0};
    const auto consider = [&best](double d, double ta, double tb) {
        if (d < best.distance) best = {d, ta, tb};
    };
    for (double ta : {0.0, 1.0}) {
        const point2 x = ta == 0.0 ? a0 : a1;
        const double tb = nearest_on_segment(x, b0, b1);
        consider(distance(x, b0 + tb * (b1 - b0)), ta, tb);
    }
    for (double tb : {0.0, 1.0}) {
        const point2 x = tb == 0.0 ? b0 : b1;
        const double ta = nearest_on_segment(x, a0, a1);
        consider(distance(x, a0 + ta * (a1 - a0)), ta, tb);
    }
    return best;
}

// Where two curves come within the tolerance: the parameter on each.
struct contact {
    double sa;
    double sb;
};

// Halving deeper than this leaves pieces of 2^-60 of their range: their chords decide.
constexpr int max_halvings = 60;

// Whether pieces a and b come within tol of each other; the first such place found into `found`.
bool find_contact(const curve_piece& a, const curve_piece& b, double tol, int depth, contact& found) {
    if (apart(box_of(a), box_of(b), tol)) return false;
    // Each piece lies within its flatness of its chord.
    const double flat_a = flatness(a);
    const double flat_b = flatness(b);
    const chord_nearest n = nearest_of_chords(a, b);
    if (!(n.distance <= flat_a + flat_b + tol)) return false;
    if ((flat_a <= 0.5 * tol && flat_b <= 0.5 * tol) || depth == max_halvings) {
        if (!(n.distance <= tol)) return false;
        found = {a.s0 + n.ta * (a.s1 - a.s0), b.s0 + n.tb * (b.s1 - b.s0)};
        return true;
    }
    curve_piece first, second;
    if (flat_a >= flat_b) {
        halve(a, first, second);
        return find_contact(first, b, tol, depth + 1, found) || find_contact(second, b, tol, depth + 1, found);
    }
    halve(b, first, second);
    return find_contact(a, first, tol, depth + 1, found) || find_contact(a, second, tol, depth + 1, found);
}

}  // namespace

// A curve's pieces under a tree of boxes, so that two curves of many pieces are compared in
// about n log n steps rather than n^2: node 1 covers all pieces, node k its children 2k and
// 2k + 1, and leaf node `leaves` + p piece p alone (leaves past the last piece hold empty boxes).
struct curve_pieces::tree {
    std::vector<curve_piece> pieces;
    std::size_t leaves = 1;
    std::vector<plane_box> boxes;

    explicit tree(std::vector<curve_piece> all) {
        while (leaves < all.size()) leaves *= 2;
        boxes.resize(2 * leaves);
        for (std::size_t p = 0; p < all.size(); ++p) add(boxes[leaves + p], all[p]);
        for (std::size_t k = leaves - 1; k >= 1; --k) {
            boxes[k] = boxes[2 * k];
            boxes[k].add(boxes[2 * k + 1]);
        }
        pieces = std::move(all);
    }

    // Whether the pieces under node ka of this tree and node kb of b come within tol of each other.
    bool contact_under(std::size_t ka, const tree& b, std::size_t kb, double tol, contact& found) const {
        if (apart(boxes[ka], b.boxes[kb], tol)) return false;
        const bool leaf_a = ka >= leaves;
        const bool leaf_b = kb >= b.leaves;
        if (leaf_a && leaf_b) return find_contact(pieces[ka - leaves], b.pieces[kb - b.leaves], tol, 0, found);
        if (leaf_b || (!leaf_a && boxes[ka].diagonal() >= b.boxes[kb].diagonal()))
            return contact_under(2 * ka, b, kb, tol, found) || contact_under(2 * ka + 1, b, kb, tol, found);
        return contact_under(ka, b, 2 * kb, tol, found) || contact_under(ka, b, 2 * kb + 1, tol, found);
    }
};

namespace {

// The point of curve a nearest to x (a projection started at parameter s), its parameter, and
// the signed distance of x from it, whose sign tells the side.
struct foot_on_curve {
    point2 foot;
    double s;
    double offset;
};

foot_on_curve foot_on(const curve_t& a, double s, point2 x) {
    double start[2] = {x.z, x.r};
    double s_foot = s;
    project_to_curve(start, a, &s_foot, &s);
    // The projection steps by the unit tangent and stops at steps below 2^-26, which leaves the
    // foot that far off along a curve whose parameter is not its arc length there: near a sharp
    // bend, more than the offsets compared here. Newton steps with the curve's derivative finish it.
    point2 d{};
    point2 foot{};
    double dx[2];
    for (int k = 0; k < 3; ++k) {
        foot = point_at(a, s_foot);
        const double h = a.difference_at(s_foot, dx);
        d = (1.0 / h) * point2{dx[0], dx[1]};
        const double length2 = dot(d, d);
        if (!(length2 > 0.0)) break;
        s_foot = s_foot + dot(x - foot, d) / length2;
    }
    foot = point_at(a, s_foot);
    return {foot, s_foot, cross(d, x - foot) / std::hypot(d.z, d.r)};
}

// The fraction of b's range on either side of a contact that the search for its exact place
// covers: the tolerance leaves a contact anywhere on the stretch where the curves are within it.
constexpr double settle_window = 9.765625e-4;  // 2^-10

// Settles a contact: the place of b nearest to a around it (a golden-section search of the
// distance), and whether b passes from one side of a to the other there rather than touching a
// and turning back. The sides are compared ever closer to that place, so that two crossings close
// together are not taken for a touch.
curve_contact settle(const curve_t& a, const curve_t& b, const contact& c) {
    const double window = std::fabs(b.s_end - b.s_begin) * settle_window;
    // Each projection starts from the last foot: the points of b searched lie close together.
    double s_foot = c.sa;
    const auto offset = [&](double s) {
        const foot_on_curve f = foot_on(a, s_foot, point_at(b, s));
        s_foot = f.s;
        return f.offset;
    };
    constexpr double golden = 0.6180339887498949;
    constexpr int golden_steps = 60;  // narrow the window to 3e-13 of itself
    double lo = c.sb - window;
    double hi = c.sb + window;
    double x1 = hi - golden * (hi - lo);
    double x2 = lo + golden * (hi - lo);
    double f1 = std::fabs(offset(x1));
    double f2 = std::fabs(offset(x2));
    for (int k = 0; k < golden_steps; ++k) {
        if (f1 <= f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - golden * (hi - lo);
            f1 = std::fabs(offset(x1));
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + golden * (hi - lo);
            f2 = std::fabs(offset(x2));
        }
    }
    // The distance need not have one minimum over the window: the contact itself is the fallback.
    double s = 0.5 * (lo + hi);
    if (!(std::fabs(offset(s)) <= std::fabs(offset(c.sb)))) s = c.sb;

    // Steps of the window down to 16^-3 of it: far above where rounding decides the sides.
    bool crosses = false;
    double step = window;
    for (int k = 0; k < 4 && !crosses; ++k, step /= 16.0) crosses = offset(s - step) * offset(s + step) < 0.0;
    const foot_on_curve f = foot_on(a, s_foot, point_at(b, s));
    return {f.foot.z, f.foot.r, f.s, s, crosses};
}

}  // namespace

curve_pieces::curve_pieces(const curve_t& curve)
    : curve_(&curve), tree_(std::make_unique<tree>(pieces_of(curve))) {}
curve_pieces::~curve_pieces() = default;
curve_pieces::curve_pieces(curve_pieces&&) noexcept = default;
curve_pieces& curve_pieces::operator=(curve_pieces&&) noexcept = default;

const plane_box& curve_pieces::box() const { return tree_->boxes[1]; }

plane_box bounding_box(const curve_t& curve) { return curve_pieces(curve).box(); }

std::optional<curve_contact> first_contact(const curve_pieces& a, const curve_pieces& b, double tol) {
    // The search takes pieces within tol of each other for near: a NaN or infinite tol would take
    // every box for near, the empty ones past the last piece too; a negative one, nothing, not even
    // where the curves meet.
    if (!(tol >= 0.0 && tol < std::numeric_limits<double>::infinity()))
        fatal("curve contacts require a tolerance that is a finite number at or above 0");
    const curve_pieces::tree& ta = *a.tree_;
    const curve_pieces::tree& tb = *b.tree_;
    contact c{};
    if (ta.pieces.empty() || tb.pieces.empty() || !ta.contact_under(1, tb, 1, tol, c)) return std::nullopt;
    return settle(*a.curve_, *b.curve_, c);
}

std::optional<curve_contact> first_contact(const curve_t& a, const curve_t& b, double tol) {
    return first_contact(curve_pieces(a), curve_pieces(b), tol);
}

}  // namespace quorl
