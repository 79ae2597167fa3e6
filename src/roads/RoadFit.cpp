#include "roads/RoadFit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

bool IsVerticalSide(int side)
{
    return side == kSideTop || side == kSideBottom;
}

// An Assembled T is worked out in a frame whose "along" axis runs from the
// stem's side towards the bar and whose "across" axis runs along the bar,
// from the first bar side (left for a top or bottom stem, top otherwise).
struct TFrame
{
    int stemSide = kSideTop;

    int AcrossLength(int width, int height) const { return IsVerticalSide(stemSide) ? width : height; }
    int AlongLength(int width, int height) const { return IsVerticalSide(stemSide) ? height : width; }
    // The map-facing along coordinate: row for a top or bottom stem, column otherwise.
    int RealAlong(int along, int alongLength) const
    {
        return stemSide == kSideTop || stemSide == kSideLeft ? along : alongLength - 1 - along;
    }
    std::pair<int, int> ToPiece(int across, int along, int width, int height) const
    {
        const int realAlong = RealAlong(along, AlongLength(width, height));
        return IsVerticalSide(stemSide) ? std::pair<int, int>{across, realAlong}
                                        : std::pair<int, int>{realAlong, across};
    }
    int FirstBarSide() const { return IsVerticalSide(stemSide) ? kSideLeft : kSideTop; }
    int SecondBarSide() const { return IsVerticalSide(stemSide) ? kSideRight : kSideBottom; }
};

struct THalf
{
    int piece = -1;
    const PieceJoin* stemJoin = nullptr;
    const PieceJoin* barJoin = nullptr;
};

// The first Assembled-T part with joins on exactly these two sides; lengths
// below 1 are not checked.
THalf FindHalf(const CPaintSet& set, std::span<const uint8_t> parts, int stemSide, int barSide,
               int stemLength, int barLength)
{
    for (int p = 0; p < set.GetPieceCount(); ++p) {
        if (static_cast<std::size_t>(p) >= parts.size() || parts[static_cast<std::size_t>(p)] == 0)
            continue;
        const PaintSetPiece* piece = set.GetPiece(p);
        const PieceJoin* stem = nullptr;
        const PieceJoin* bar = nullptr;
        for (const PieceJoin& join : piece->joins) {
            if (join.side == stemSide && !stem)
                stem = &join;
            else if (join.side == barSide && !bar)
                bar = &join;
        }
        if (!stem || !bar)
            continue;
        if (stemLength > 0 && (stem->length != stemLength || bar->length != barLength))
            continue;
        return {p, stem, bar};
    }
    return {};
}

// Rows (along) from the stem side to the bar join's near edge, plus one.
int CornerExtent(const TFrame& frame, const PaintSetPiece& half, const PieceJoin& barJoin)
{
    const int alongLength = frame.AlongLength(half.width, half.height);
    if (frame.stemSide == kSideTop || frame.stemSide == kSideLeft)
        return barJoin.offset + 1;
    return alongLength - barJoin.offset - barJoin.length + 1;
}

} // namespace

bool BuildAssembledT(const PassContext& pass, const TraceNode& node, PaintSetPiece& out)
{
    return BuildAssembledT(pass.set, pass.assembledTParts, node, pass.stretches, out);
}

bool BuildAssembledT(const CPaintSet& set, std::span<const uint8_t> assembledTParts, const TraceNode& node,
                     std::span<const WorkStretch> stretches, PaintSetPiece& out)
{
    if (node.armCount != 3)
        return false;
    int mask = 0;
    std::array<int, 4> widthOfSide{0, 0, 0, 0};
    for (const NodeArm& arm : node.Arms()) {
        const WorkStretch& ws = stretches[static_cast<std::size_t>(arm.stretch)];
        if (ws.IsDiagonal() || (mask & (1 << arm.side)))
            return false;
        mask |= 1 << arm.side;
        widthOfSide[static_cast<std::size_t>(arm.side)] = ws.crossExtent;
    }
    int missing = -1;
    for (int side = 0; side < 4; ++side)
        if (!(mask & (1 << side)))
            missing = side;
    TFrame frame;
    frame.stemSide = (missing + 2) % 4;
    const int barSide1 = frame.FirstBarSide();
    const int barSide2 = frame.SecondBarSide();
    const int S = widthOfSide[static_cast<std::size_t>(frame.stemSide)];
    const int B = widthOfSide[static_cast<std::size_t>(barSide1)];
    if (S <= 0 || B <= 0 || widthOfSide[static_cast<std::size_t>(barSide2)] != B)
        return false;

    const THalf first = FindHalf(set, assembledTParts, frame.stemSide, barSide1, S, B);
    const THalf second = FindHalf(set, assembledTParts, frame.stemSide, barSide2, S, B);
    if (first.piece < 0 || second.piece < 0)
        return false;
    const PaintSetPiece& half1 = *set.GetPiece(first.piece);
    const PaintSetPiece& half2 = *set.GetPiece(second.piece);
    const int E = CornerExtent(frame, half1, *first.barJoin);
    if (E <= 1 || CornerExtent(frame, half2, *second.barJoin) != E)
        return false;
    if (first.stemJoin->piece != second.stemJoin->piece || first.barJoin->piece != second.barJoin->piece)
        return false;
    const int stemStraight = first.stemJoin->piece;
    const int barStraight = first.barJoin->piece;
    const int stemCount = set.CrossSectionCount(stemStraight);
    const int barCount = set.CrossSectionCount(barStraight);
    if (stemCount <= 0 || barCount <= 0)
        return false;
    const int G = first.stemJoin->offset;
    const int secondAcross = frame.AcrossLength(half2.width, half2.height);
    const int M = secondAcross - second.stemJoin->offset - S;
    if (G < 0 || M < 0)
        return false;
    const int across = G + S + M;
    const int along = B + E - 1;
    if (across * along > PaintSetPiece::kMaxCells)
        return false;

    out = PaintSetPiece{};
    out.name = "Assembled T";
    out.width = IsVerticalSide(frame.stemSide) ? across : along;
    out.height = IsVerticalSide(frame.stemSide) ? along : across;
    out.straightDirection = kStraightNone;
    out.customJoins = true;
    auto put = [&](int x, int a, uint16_t value) {
        const auto [c, r] = frame.ToPiece(x, a, out.width, out.height);
        out.cells[static_cast<std::size_t>(r * out.width + c)] = value;
    };
    // Written in this order, later writes winning: the bar band, the stem
    // band, where the stem meets the bar, then the two corner regions.
    const int bandRealStart = frame.RealAlong(E - 1 + B - 1, along) < frame.RealAlong(E - 1, along)
                                  ? frame.RealAlong(E - 1 + B - 1, along)
                                  : frame.RealAlong(E - 1, along);
    for (int x = 0; x < across; ++x) {
        const std::vector<uint16_t> cs = set.StretchCrossSection(barStraight, x % barCount, B);
        for (int i = 0; i < B; ++i) {
            const int realAlong = bandRealStart + i;
            const int a = frame.RealAlong(realAlong, along); // the mapping is its own inverse
            put(x, a, cs[static_cast<std::size_t>(i)]);
        }
    }
    for (int a = 0; a < E - 1; ++a) {
        const std::vector<uint16_t> cs = set.StretchCrossSection(stemStraight, (E - 2 - a) % stemCount, S);
        for (int j = 0; j < S; ++j)
            put(G + j, a, cs[static_cast<std::size_t>(j)]);
    }
    std::array<uint16_t, CPaintSet::kMaxRunLength> raw{};
    for (int a = E - 1; a < along; ++a) {
        const int length = set.GetCrossSection(stemStraight, frame.RealAlong(a, along) % stemCount, raw);
        const uint16_t middle = length > 0 ? raw[static_cast<std::size_t>(length / 2)] : 0;
        for (int j = 0; j < S; ++j)
            put(G + j, a, middle);
    }
    for (int a = 0; a < E; ++a) {
        for (int x = 0; x < G; ++x) {
            const auto [c, r] = frame.ToPiece(x, a, half1.width, half1.height);
            put(x, a, half1.Cell(c, r));
        }
        for (int x = 0; x < M; ++x) {
            const auto [c, r] = frame.ToPiece(second.stemJoin->offset + S + x, a, half2.width, half2.height);
            put(G + S + x, a, half2.Cell(c, r));
        }
    }
    out.joins.push_back({frame.stemSide, G, S, stemStraight});
    out.joins.push_back({barSide1, bandRealStart, B, barStraight});
    out.joins.push_back({barSide2, bandRealStart, B, barStraight});
    return true;
}

bool CanMakeT(const CPaintSet& set, std::span<const uint8_t> assembledTParts, int sideMask)
{
    int missing = -1;
    int sides = 0;
    for (int side = 0; side < 4; ++side) {
        if (sideMask & (1 << side))
            ++sides;
        else
            missing = side;
    }
    if (sides != 3)
        return false;
    for (const PaintSetPiece& piece : set.pieces) {
        if (piece.straightDirection != kStraightNone || piece.joins.size() != 3)
            continue;
        int mask = 0;
        for (const PieceJoin& join : piece.joins)
            mask |= 1 << (join.side & 3);
        if (mask == sideMask)
            return true;
    }
    TFrame frame;
    frame.stemSide = (missing + 2) % 4;
    const THalf first = FindHalf(set, assembledTParts, frame.stemSide, frame.FirstBarSide(), 0, 0);
    const THalf second = FindHalf(set, assembledTParts, frame.stemSide, frame.SecondBarSide(), 0, 0);
    if (first.piece < 0 || second.piece < 0)
        return false;
    for (const THalf* half : {&first, &second})
        if (set.CrossSectionCount(half->stemJoin->piece) <= 0 ||
            set.CrossSectionCount(half->barJoin->piece) <= 0)
            return false;
    return true;
}

bool FitTwoTurnBend(const PassContext& pass, const TraceNode& node)
{
    (void)pass;
    (void)node;
    return false;
}

bool KeepPlacedPieces(const PassContext& pass, const TraceNode& node)
{
    (void)pass;
    (void)node;
    return false;
}
