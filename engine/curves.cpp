// Curve evaluation and control-point helpers.
//
// [SECTION] Curve kinds
// [SECTION] Point curves (EvaluateCurvePoints and the tangents)
// [SECTION] Formula curves
// [SECTION] EvaluateCurve
// [SECTION] Control points
#include "engine/curves.h"

#include <algorithm>
#include <cmath>

#include "engine/stable_insertion_sort.h"

// [SECTION] Curve kinds

bool IsPointCurve(CurveType type)
{
    switch (type) {
    case CurveType::CalibrationStandard:
    case CurveType::CalibrationAdvanced:
    case CurveType::CalibrationSimple:
    case CurveType::Profile:
    case CurveType::Custom:
        return true;
    default:
        return false;
    }
}

bool IsFormulaCurve(CurveType type)
{
    switch (type) {
    case CurveType::Power:
    case CurveType::Logarithmic:
    case CurveType::Sigmoid:
    case CurveType::CompressExpand:
    case CurveType::Crossfade:
    case CurveType::Bell:
        return true;
    default:
        return false;
    }
}

// [SECTION] Point curves (EvaluateCurvePoints and the tangents)

namespace {

// Curves rarely carry more than 16 points; up to this many are handled on the
// stack so that the worker does not allocate per message.
constexpr size_t kInlinePoints = 32;

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// A division that gives 0 instead of a non-finite tangent.
double SafeDivide(double num, double den)
{
    if (den == 0.0)
        return 0.0;
    const double q = num / den;
    return std::isfinite(q) ? q : 0.0;
}

// Secant slope j, extended linearly beyond both ends (the makima extension).
double ExtendedSlope(const double* delta, int count, int k)
{
    // With one slope every index reads it. Past either end the slopes keep the trend of the last
    // two, so slopes 1, 3 read -1 at k = -1 and 5 at k = 2.
    if (count == 1)
        return delta[0];
    if (k < 0)
        return delta[0] + k * (delta[1] - delta[0]);
    if (k > count - 1)
        return delta[count - 1] + (k - (count - 1)) * (delta[count - 1] - delta[count - 2]);
    return delta[k];
}

void ComputeAkimaTangents(int n, const double* delta, double* tangents)
{
    const int m = n - 1; // number of slopes
    for (int j = 0; j < n; ++j) {
        // Point j mixes the secants before (dm1) and after (d0) it, each weighted by how much the
        // slopes on the far side change plus half their sum's size. When all four are 0 the plain
        // average is used; four slopes of 2 give 2.
        const double dm2 = ExtendedSlope(delta, m, j - 2);
        const double dm1 = ExtendedSlope(delta, m, j - 1);
        const double d0 = ExtendedSlope(delta, m, j);
        const double d1 = ExtendedSlope(delta, m, j + 1);
        const double w1 = std::fabs(d1 - d0) + std::fabs(d1 + d0) / 2;
        const double w2 = std::fabs(dm1 - dm2) + std::fabs(dm1 + dm2) / 2;
        tangents[j] = (w1 + w2 > 0) ? (w1 * dm1 + w2 * d0) / (w1 + w2) : (dm1 + d0) / 2;
        if (!std::isfinite(tangents[j]))
            tangents[j] = 0;
    }
}

double PchipEndTangent(double h0, double h1, double d0, double d1)
{
    // A one-sided three-point estimate, set to 0 when its sign differs from the first secant's and
    // capped at three times it. With h0 = h1 = 1 and secants 1 then 4 it is -0.5, so 0; with 2
    // then 0 it is 3, under the cap of 6.
    double t = SafeDivide((2 * h0 + h1) * d0 - h0 * d1, h0 + h1);
    if ((t > 0) != (d0 > 0))
        t = 0;
    else if ((d0 > 0 && t > 3 * d0) || (d0 < 0 && t < 3 * d0))
        t = 3 * d0;
    return t;
}

void ComputePchipTangents(const CurvePoint* p, int n, const double* delta, double* tangents)
{
    for (int j = 1; j < n - 1; ++j) {
        const double hPrev = double(p[j].in) - p[j - 1].in;
        const double hNext = double(p[j + 1].in) - p[j].in;
        const double dPrev = delta[j - 1];
        const double dNext = delta[j];
        // Same-signed nonzero secants give a spacing-weighted harmonic mean; anything else gives a
        // flat tangent at that point. Equal spacing with secants 1 and 3 gives w1 = w2 = 3 and 6 /
        // (3 + 1) = 1.5.
        if (dPrev != 0 && dNext != 0 && (dPrev > 0) == (dNext > 0)) {
            const double w1 = 2 * hNext + hPrev;
            const double w2 = hNext + 2 * hPrev;
            tangents[j] = SafeDivide(w1 + w2, w1 / dPrev + w2 / dNext);
        } else {
            tangents[j] = 0;
        }
    }
    const double h0 = double(p[1].in) - p[0].in;
    const double h1 = double(p[2].in) - p[1].in;
    tangents[0] = PchipEndTangent(h0, h1, delta[0], delta[1]);
    const double hl = double(p[n - 1].in) - p[n - 2].in;
    const double hl1 = double(p[n - 2].in) - p[n - 3].in;
    tangents[n - 1] = PchipEndTangent(hl, hl1, delta[n - 2], delta[n - 3]);
}

// The points must be sorted by input.
double EvaluateSortedPoints(const CurvePoint* p, int n, CurveInterpolation interpolation, double x)
{
    // x is clamped to 0..1 and compared with inputs on the 0..127 scale. No points give the
    // identity, and one point gives a flat output.
    const double t = Clamp01(x);
    if (n == 0)
        return t;
    if (n == 1)
        return p[0].out / 127.0;

    // Anything outside the table interpolates linearly.
    if (static_cast<uint8_t>(interpolation) > static_cast<uint8_t>(CurveInterpolation::ModifiedAkima))
        interpolation = CurveInterpolation::Linear;
    const bool step = interpolation == CurveInterpolation::Step;

    const double X = 127.0 * t;
    const CurvePoint& last = p[n - 1];
    // Before the first input or past the last, the end point's output holds; Step takes the last
    // output already at the last input.
    if (step ? last.in <= X : last.in < X)
        return last.out / 127.0;
    if (X < p[0].in)
        return p[0].out / 127.0;

    // i is the first point at or past X (strictly past it for Step), capped at the last. With
    // inputs 5, 45, 75 and X = 45, the smooth kinds take segment 5..45 at f = 1, while Step takes
    // 45..75 and returns the output at 45.
    int i = 1;
    while (i < n - 1 && (step ? !(p[i].in > X) : !(p[i].in >= X)))
        ++i;
    const CurvePoint& p0 = p[i - 1];
    const CurvePoint& p1 = p[i];
    // Equal inputs would give h = 0, so the right point's output is returned.
    if (p1.in == p0.in)
        return p1.out / 127.0;
    const double h = double(p1.in) - p0.in;
    const double f = (X - p0.in) / h;

    // Step keeps its steps with two points; the smooth kinds need three.
    if (step)
        return p0.out / 127.0;
    if (interpolation == CurveInterpolation::Linear || n == 2)
        return Clamp01((p0.out + f * (double(p1.out) - p0.out)) / 127.0);

    // Up to kInlinePoints slopes and tangents live on the stack; more than that allocate.
    double deltaInline[kInlinePoints];
    double tangentInline[kInlinePoints];
    std::vector<double> deltaHeap, tangentHeap;
    double* delta = deltaInline;
    double* tangents = tangentInline;
    if (static_cast<size_t>(n) > kInlinePoints) {
        deltaHeap.resize(n);
        tangentHeap.resize(n);
        delta = deltaHeap.data();
        tangents = tangentHeap.data();
    }
    for (int j = 0; j < n - 1; ++j) {
        const double dx = double(p[j + 1].in) - p[j].in;
        delta[j] = dx > 0 ? (double(p[j + 1].out) - p[j].out) / dx : 0.0;
    }
    if (interpolation == CurveInterpolation::ModifiedAkima)
        ComputeAkimaTangents(n, delta, tangents);
    else
        ComputePchipTangents(p, n, delta, tangents);

    const double f2 = f * f;
    const double f3 = f2 * f;
    // Cubic Hermite: the tangents are per input unit while f runs 0..1, hence the factor h. At f =
    // 0.5 the weights are 0.5 on each end output, 0.125·h on the left tangent and -0.125·h on the
    // right.
    double y = (2 * f3 - 3 * f2 + 1) * p0.out + (f3 - 2 * f2 + f) * h * tangents[i - 1] + (-2 * f3 + 3 * f2) * p1.out +
               (f3 - f2) * h * tangents[i];
    if (!std::isfinite(y))
        y = p0.out + f * (double(p1.out) - p0.out);
    // Pchip is only clamped to 0..1; modified Akima is clamped to the segment's own output range,
    // so it cannot pass either end point.
    if (interpolation == CurveInterpolation::Pchip)
        return Clamp01(y / 127.0);
    y = std::clamp(y, double(std::min(p0.out, p1.out)), double(std::max(p0.out, p1.out)));
    return y / 127.0;
}

bool ByInput(const CurvePoint& a, const CurvePoint& b)
{
    return a.in < b.in;
}

// Points sorted by input become one point per input, the later one's output
// kept (what a segment of zero width returned before). User-placed points may
// share an input; after this no spacing between neighbours is zero, so no
// tangent formula divides by zero. Returns the new count.
int MergeEqualInputs(CurvePoint* p, int n)
{
    // The first of each run of equal inputs stays and takes each later one's output: (10, 20),
    // (10, 40), (30, 50) becomes (10, 40), (30, 50) and 2 is returned.
    int out = 0;
    for (int i = 0; i < n; ++i) {
        if (out > 0 && p[out - 1].in == p[i].in)
            p[out - 1].out = p[i].out;
        else
            p[out++] = p[i];
    }
    return out;
}

// Sorts a copy of the points (on the stack when they fit) and evaluates it.
double EvaluatePointsCopy(const std::vector<CurvePoint>& points, CurveInterpolation interpolation, double x)
{
    if (points.size() <= kInlinePoints) {
        CurvePoint sorted[kInlinePoints];
        std::copy(points.begin(), points.end(), sorted);
        // The sort is stable, so among equal inputs the later point in the list stays later and
        // its output wins.
        StableInsertionSort(sorted, sorted + points.size(), ByInput);
        const int n = MergeEqualInputs(sorted, static_cast<int>(points.size()));
        return EvaluateSortedPoints(sorted, n, interpolation, x);
    }
    std::vector<CurvePoint> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), ByInput);
    const int n = MergeEqualInputs(sorted.data(), static_cast<int>(sorted.size()));
    return EvaluateSortedPoints(sorted.data(), n, interpolation, x);
}

} // namespace

double EvaluateCurvePoints(std::vector<CurvePoint> points, CurveInterpolation interpolation, double x)
{
    // The list comes by value, so the caller's order is untouched; a non-finite result falls back
    // to clamped x.
    std::stable_sort(points.begin(), points.end(), ByInput);
    const int n = MergeEqualInputs(points.data(), static_cast<int>(points.size()));
    const double u = EvaluateSortedPoints(points.data(), n, interpolation, x);
    return std::isfinite(u) ? u : Clamp01(x);
}

// [SECTION] Formula curves

namespace {

// Range ends: 0 reads as 1, anything above 127 as 127.
double RangeEnd(uint8_t b)
{
    return b == 0 ? 1.0 : std::min<double>(b, 127.0);
}

double NonNegative(double v)
{
    return v > 0 ? v : 0.0;
}

double Shape(const Modifier& m, double t)
{
    // p is 1 or more and grows with the strength's size. The sign picks the bend's direction, and
    // curveInvert works on 1 - t and subtracts the result from 1.
    const double s = m.curveStrength;
    const double p = std::fabs(s) + 1.0;
    switch (m.curveType) {
    // Strength 1 gives p = 2, so t = 0.5 maps to 0.25, or to 1 - 0.5^0.5 ≈ 0.293 when inverted.
    case CurveType::Power: {
        double r;
        if (!m.curveInvert)
            r = s >= 0 ? std::pow(t, p) : std::pow(t, 1.0 / p);
        else
            r = s >= 0 ? 1.0 - std::pow(1.0 - t, 1.0 / p) : 1.0 - std::pow(1.0 - t, p);
        return Clamp01(r);
    }
    case CurveType::Logarithmic: {
        const double a = std::fabs(s);
        if (a == 0)
            return t;
        double r;
        // Positive strength gives ((1 + a)^t - 1) / a and negative gives log(1 + a·t) / log(1 +
        // a), both 0 at 0 and 1 at 1; a = 1 and t = 0.5 give about 0.414 and 0.585.
        if (!m.curveInvert)
            r = s > 0 ? std::expm1(t * std::log1p(a)) / a : std::log1p(a * t) / std::log1p(a);
        else
            r = s > 0 ? 1.0 - std::log1p(a * (1.0 - t)) / std::log1p(a) : 1.0 - std::expm1((1.0 - t) * std::log1p(a)) / a;
        return Clamp01(r);
    }
    case CurveType::Sigmoid: {
        if (s == 0)
            return t;
        if (t <= 0)
            return 0;
        if (t >= 1)
            return 1;
        // This equals t^k / (t^k + (1 - t)^k) with k = e^(0.05·strength): 0.5 always maps to 0.5,
        // and strength 20 gives k ≈ 2.72. Branching on z's sign keeps exp's argument at or below
        // 0.
        const double k = std::exp(0.05 * s);
        const double z = k * (std::log1p(-t) - std::log(t));
        if (z >= 0) {
            const double e = std::exp(-z);
            return e / (1.0 + e);
        }
        return 1.0 / (std::exp(z) + 1.0);
    }
    case CurveType::CompressExpand:
        // With p = 2, positive strength gives 1 - sqrt(1 - t²), 0.134 at t = 0.5, and negative
        // strength gives sqrt(1 - (1 - t)²), 0.866.
        if (s >= 0)
            return 1.0 - std::pow(NonNegative(1.0 - std::pow(t, p)), 1.0 / p);
        return std::pow(NonNegative(1.0 - std::pow(1.0 - t, p)), 1.0 / p);
    case CurveType::Crossfade:
        if (t < 0.5) {
            const double u = 2 * t;
            if (s >= 0)
                return 0.5 * std::pow(NonNegative(1.0 - std::pow(1.0 - u, p)), 1.0 / p);
            return 0.5 * (1.0 - std::pow(NonNegative(1.0 - std::pow(u, p)), 1.0 / p));
        } else {
            const double u = 2 * t - 1;
            if (s >= 0)
                return 0.5 + 0.5 * (1.0 - std::pow(NonNegative(1.0 - std::pow(u, p)), 1.0 / p));
            return 0.5 + 0.5 * std::pow(NonNegative(1.0 - std::pow(1.0 - u, p)), 1.0 / p);
        }
    case CurveType::Bell: {
        const double b = std::fabs(t - 0.5);
        const double wc = std::clamp(m.curveWidth, 0.05, 1.0);
        const double kc = std::clamp(m.curveShape, 0.5, 6.0);
        // B is the bell's value at t = 0 and 1, so subtracting it and dividing by 1 - B puts the
        // ends at 0 and the middle at 1; width 0.5 and shape 2 give B = e^-1.
        const double A = std::exp(-std::pow(b / wc, kc));
        const double B = std::exp(-std::pow(0.5 / wc, kc));
        return (A - B) / (1.0 - B);
    }
    default:
        return t;
    }
}

double EvaluateFormula(const Modifier& m, double v)
{
    // v goes to 0..1 across the input range: 0 below it, 1 above it, and lo/127 when the range has
    // no width. The shaped value spreads over the output range, whichever end is larger. Inputs
    // 20..100 put 60 at 0.5; output ends 0 and 127 read as 1 and 127, so 0.5 gives 64.
    const double lo = RangeEnd(m.minInputVelocity);
    const double hi = RangeEnd(m.maxInputVelocity);
    double t;
    if (lo == hi)
        t = lo / 127.0;
    else
        t = v < lo ? 0.0 : Clamp01((v - lo) / (hi - lo));
    const double shaped = Shape(m, t);
    const double oLo = RangeEnd(m.minOutputVelocity);
    const double oHi = RangeEnd(m.maxOutputVelocity);
    const double a = std::min(oLo, oHi);
    const double b = std::max(oLo, oHi);
    return std::clamp(a + (b - a) * shaped, 0.0, 127.0);
}

} // namespace

// [SECTION] EvaluateCurve

namespace {
const std::vector<CurvePoint>& SharedDefaultCurvePoints(CurveType type);
}

double EvaluateCurve(const Modifier& modifier, double x)
{
    // NaN gives 0; infinities clamp to 0 or 127.
    if (!std::isfinite(x))
        return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 127.0);
    const bool formula = IsFormulaCurve(modifier.curveType);
    if (!formula && !IsPointCurve(modifier.curveType))
        return x; // a curve type this version does not know leaves the value alone

    double v = x;
    // Flipping mirrors the input: velocity by 128 - x, so 1 maps to 127, and other types by 127 -
    // x. Unflipped, and for point curves, an input at or below 0 is returned as it is.
    if (formula && modifier.curveFlip)
        v = (modifier.type == ModifierType::VelocityCurve ? 128.0 : 127.0) - x;
    else if (x <= 0)
        return x;

    double out;
    if (formula) {
        // A flipped controller or pressure of 127 lands on 0, which stays 0
        // like an unflipped 0 does.
        out = v <= 0 ? 0.0 : EvaluateFormula(modifier, v);
    } else {
        const double t = std::min(v / 127.0, 1.0);
        double u;
        // An empty list uses its kind's shared defaults. Profile has none, so an empty Profile
        // evaluates its own empty list, which gives the identity.
        if (modifier.curvePoints.empty() && modifier.curveType != CurveType::Profile) {
            u = EvaluatePointsCopy(SharedDefaultCurvePoints(modifier.curveType), modifier.calibrationInterpolation, t);
        } else {
            u = EvaluatePointsCopy(modifier.curvePoints, modifier.calibrationInterpolation, t);
        }
        out = std::clamp(u * 127.0, 1.0, 127.0);
    }

    // Strength 0 leaves x and 1 gives the curve's value; 0.5 with x = 40 and a curve output of 80
    // gives 60. A non-finite blend returns x.
    const double result = (1.0 - modifier.strength) * x + modifier.strength * out;
    return std::isfinite(result) ? result : x;
}

// [SECTION] Control points

namespace {

// The worker evaluates empty calibration curves from these, without allocating.
const std::vector<CurvePoint>& SharedDefaultCurvePoints(CurveType type)
{
    // Built once on the first call; a type past the table reads as an empty list.
    static const std::array<std::vector<CurvePoint>, kCurveTypeCount> defaults = [] {
        std::array<std::vector<CurvePoint>, kCurveTypeCount> table;
        for (int i = 0; i < kCurveTypeCount; ++i)
            table[i] = DefaultCurvePoints(static_cast<CurveType>(i));
        return table;
    }();
    static const std::vector<CurvePoint> none;
    const auto index = static_cast<size_t>(type);
    return index < defaults.size() ? defaults[index] : none;
}

std::vector<CurvePoint> Diagonal(std::initializer_list<uint8_t> inputs)
{
    std::vector<CurvePoint> points;
    points.reserve(inputs.size());
    for (uint8_t in : inputs)
        points.push_back({in, in});
    return points;
}

} // namespace

std::vector<CurvePoint> DefaultCurvePoints(CurveType type)
{
    switch (type) {
    case CurveType::CalibrationStandard:
        return Diagonal({5, 45, 75, 90, 127});
    case CurveType::CalibrationAdvanced:
        return Diagonal({5, 30, 45, 60, 75, 90, 108, 127});
    case CurveType::CalibrationSimple:
        return Diagonal({5, 60, 127});
    case CurveType::Custom: {
        std::vector<CurvePoint> points;
        for (int i = 0; i <= 4; ++i) {
            // Five inputs spread over 1..127, rounded half away from zero: 1, 33, 64, 96, 127.
            const auto in = static_cast<uint8_t>(std::lround(1.0 + 126.0 * i / 4.0));
            points.push_back({in, in});
        }
        return points;
    }
    default:
        return {};
    }
}

void ResetCurvePoints(Modifier& modifier, CurveType type)
{
    modifier.curvePoints = DefaultCurvePoints(type);
}

void ResampleCurvePoints(Modifier& modifier, int count)
{
    // Between 2 and 16 points; an empty list first gets the Custom defaults.
    const int n = std::clamp(count, 2, 16);
    if (modifier.curvePoints.empty())
        modifier.curvePoints = DefaultCurvePoints(CurveType::Custom);
    if (static_cast<size_t>(n) == modifier.curvePoints.size())
        return;
    std::vector<CurvePoint> old = modifier.curvePoints;
    std::stable_sort(old.begin(), old.end(), ByInput);
    old.resize(static_cast<size_t>(MergeEqualInputs(old.data(), static_cast<int>(old.size()))));
    std::vector<CurvePoint> resampled;
    resampled.reserve(n);
    // The sorted, merged old curve is sampled at n inputs spread over 1..127 (for n = 3: 1, 64,
    // 127). Outputs are rounded into 1..127, and a non-finite sample keeps its input as output.
    for (int j = 0; j < n; ++j) {
        const long in = std::lround(1.0 + 126.0 * j / (n - 1));
        const double u = EvaluateSortedPoints(old.data(), static_cast<int>(old.size()),
                                              modifier.calibrationInterpolation, in / 127.0);
        const long out = std::clamp<long>(std::isfinite(u) ? std::lround(127.0 * u) : in, 1, 127);
        resampled.push_back({static_cast<uint8_t>(in), static_cast<uint8_t>(out)});
    }
    modifier.curvePoints = std::move(resampled);
}

void NormalizeCurvePoints(Modifier& modifier)
{
    const size_t count = modifier.curvePoints.size();
    switch (modifier.curveType) {
    // Custom keeps 2 to 16 points. Each calibration kind must have exactly its default count, or
    // its points are reset and the user's are lost.
    case CurveType::Custom:
        if (count < 2)
            modifier.curvePoints = DefaultCurvePoints(CurveType::Custom);
        else if (count > 16)
            ResampleCurvePoints(modifier, 16);
        break;
    case CurveType::CalibrationStandard:
        if (count != 5)
            ResetCurvePoints(modifier, modifier.curveType);
        break;
    case CurveType::CalibrationAdvanced:
        if (count != 8)
            ResetCurvePoints(modifier, modifier.curveType);
        break;
    case CurveType::CalibrationSimple:
        if (count != 3)
            ResetCurvePoints(modifier, modifier.curveType);
        break;
    default:
        break;
    }
}

int CurvePresetSlot(CurveType type, int slot)
{
    // Maps a slot of the 5- or 3-point layout to the index of the same input in the 8-point
    // Advanced layout: Standard's 90 is slot 3 and index 5, and Simple's 60 is slot 1 and index 3.
    // Other cases pass the slot through.
    static constexpr int kStandard[] = {0, 2, 4, 5, 7};
    static constexpr int kSimple[] = {0, 3, 7};
    if (type == CurveType::CalibrationStandard && slot >= 0 && slot < 5)
        return kStandard[slot];
    if (type == CurveType::CalibrationSimple && slot >= 0 && slot < 3)
        return kSimple[slot];
    return slot;
}
