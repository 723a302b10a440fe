// Below the horizon: the exchange search on one square and the quiescence
// search over captures and promotions.
#include "board/makemove.h"
#include "board/movegen.h"
#include "search/search.h"
#include "search/search_support.h"

namespace ostrim {
namespace {

constexpr int kHopelessMargin = 30;

// The side to move's next piece (from the cursor on) that attacks s.
PieceRecord* next_attacker(Position& p, Square s) {
  Board& b = *p.board;
  PieceRecord* r = first_attacker(b, p.cursor->next, s);
  p.cursor = r;
  return r != &b.header ? r : nullptr;
}

// The steps are constants here: each direction becomes a load at a fixed
// offset from the piece's square, with no loop over a direction list.
template <int N, bool kSlides>
inline void push_captures_along(Position& p, const Board& b, Square from, const int (&steps)[N]) {
  PieceRecord* const* at = &b.square_array[from + kSquareArrayOffset];
  const Colour opponent = p.opponent;
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    const int d = steps[i];
    int offset = d;
    if (kSlides)
      while (at[offset] == &b.header) offset += d;
    if (at[offset]->colour == opponent) push_move(p, make_move(from, from + offset));
  }
}

// A pawn's promotion by a step and its captures, en passant too; the
// side is a constant, so every square is a fixed offset.
template <Colour kSide>
inline void push_pawn_captures(Position& p, const Board& b, Square from) {
  constexpr int kUp = 16 * kSide;
  PieceRecord* const* at = &b.square_array[from + kSquareArrayOffset];
  const bool promoting = kSide > 0 ? from >= 96 : from < 32;
  if (promoting && at[kUp] == &b.header) push_move(p, make_move(from, from + kUp));
  for (int d : {kUp - 1, kUp + 1}) {
    if (at[d]->colour == -kSide) push_move(p, make_move(from, from + d));
    else if ((p.flags & moveflag::kEnPassant) && from + d == p.ep_square) push_move(p, make_move(from, from + d));
  }
}

// Captures of one piece, pushed so that they come out in direction order.
void generate_captures(Position& p, const PieceRecord& piece) {
  Board& b = *p.board;
  Square from = piece.square;
  const int kind = piece.type->kind;
  if (kind == kKindPawn) {  // the most common: tested before the others
    if (p.side > 0)
      push_pawn_captures<kWhite>(p, b, from);
    else
      push_pawn_captures<kBlack>(p, b, from);
    return;
  }
  switch (kind) {
    case kKindKnight:
      return push_captures_along<8, false>(p, b, from, kKnightSteps);
    case kKindBishop:
      return push_captures_along<4, true>(p, b, from, kBishopSteps);
    case kKindRook:
      return push_captures_along<4, true>(p, b, from, kRookSteps);
    case kKindQueen:
      return push_captures_along<8, true>(p, b, from, kQueenSteps);
    default:  // the king
      return push_captures_along<8, false>(p, b, from, kQueenSteps);
  }
}

}  // namespace

int CaptureSearch(Position& p, int beta, int alpha, Move* refutation) {
  Board& b = *p.board;
  int stand_pat = p.score;
  if (stand_pat > alpha) {
    alpha = stand_pat;
    if (stand_pat >= beta) return stand_pat;
  }
  if (too_deep(p)) return alpha;
  Square target = move_to(p.move);
  if (!on_board(target)) return alpha;
  if (alpha - stand_pat - piece_at(b, target)->score >= kHopelessMargin) return alpha;
  Position child;
  construct_position(child, b);
  while (PieceRecord* attacker = next_attacker(p, target)) {
    Move capture = make_move(attacker->square, target);
    make_move(p, capture, child);
    child.floor = p.floor + 1;
    int result = (child.status & status::kTerminal) ? child.score
                                                    : CaptureSearch(child, -alpha, -beta, nullptr);
    unmake_move(child);
    int v = -result;
    if (v > alpha) {
      if (refutation) *refutation = capture;
      alpha = v;
      if (v >= beta) return v;
    }
  }
  return alpha;
}

int QuiescenceSearch(Position& p, int beta, int alpha, Move* killers, Move* pv) {
  Board& b = *p.board;
  if (pv) pv[0] = kNullMove;
  int stand_pat = p.score;
  if (stand_pat > alpha) {
    alpha = stand_pat;
    if (stand_pat >= beta) return stand_pat;
  }
  if (too_deep(p)) return alpha;
  int futility_base = alpha - stand_pat + futility_margin();

  // Candidates: killers, the recaptures, the refutation; captures only.
  // The cheap test first: a killer is often a quiet move.
  auto push_capture = [&p, &b](Move m) {
    if (m != kNullMove && !is_empty(b, move_to(m)) && is_pseudo_legal(p, m)) push_move(p, m);
  };
  if (killers[0] != kNullMove) {
    if (!has_refutation(p)) push_capture(killers[1]);
    push_capture(killers[0]);
  }
  {
    Move* mark = p.stack_top;
    push_captures_of(p, last_move_target(p));
    // push_captures_of validates pseudo-legality; keep captures only.
    for (Move* m = mark; m < p.stack_top; ++m)
      if (is_empty(b, move_to(*m))) *m = kNullMove;
  }
  if (has_refutation(p)) push_capture(p.refutation);
  Move tried[8];
  int tried_count = 0;
  bool from_candidates = true;

  Position child;
  construct_position(child, b);
  Move child_pv[kVariationLength];
  for (;;) {
    Move m;
    if (p.stack_top > p.stack) {
      m = *--p.stack_top;
      if (m == kNullMove) continue;
    } else {
      // Generate the next piece's captures from the cursor on.
      PieceRecord* piece = p.cursor->next;
      if (piece == &b.header) break;  // the list's end (the header's next is the header)
      p.cursor = piece;
      generate_captures(p, *piece);
      from_candidates = false;
      continue;
    }
    bool duplicate = false;
    for (int i = 0; i < tried_count; ++i) duplicate |= tried[i] == m;
    if (duplicate) continue;
    if (from_candidates && tried_count < 8) tried[tried_count++] = m;

    bool en_passant = is_en_passant(p, m);
    if (move_gain(b, m) <= futility_base && !en_passant) continue;

    PieceRecord* mover = piece_at(b, move_from(m));
    make_move(p, m, child);
    child.floor = p.floor + 1;
    child.status &= p.side_list->root_mask;
    int result;
    child_pv[0] = kNullMove;
    if (child.status & status::kTerminal) {
      result = child.score;
    } else if ((child.status & status::kRootMarks) &&
               (m != p.refutation || (p.status & status::kThreatRecord))) {
      bool king_threatened = node_in_check(p);
      if ((p.flags & moveflag::kThreatPending) && p.threat_kind == 0 && king_threatened &&
          child.captured != &b.header && move_to(m) != p.threat_source &&
          mover->type->kind != kKindKing) {
        result = kScoreInfinite;  // a capture that leaves the king en prise
      } else if (least_attacker(b, mover->square, *mover, kKingOnly) == kNullSquare) {
        result = QuiescenceSearch(child, -alpha, -beta, p.killers, child_pv);
      } else {
        result = CaptureSearch(child, -alpha, -beta, nullptr);
      }
    } else {
      result = CaptureSearch(child, -alpha, -beta, nullptr);
    }
    unmake_move(child);
    int v = -result;
    if (v <= alpha) continue;
    if (m != killers[0] && m != p.refutation) {
      killers[1] = killers[0];
      killers[0] = m;
    }
    alpha = v;
    if (pv) {
      pv[0] = m;
      pv[1] = child_pv[0];
      pv[2] = kNullMove;
    }
    if (v >= beta) return v;
    futility_base = futility_margin() + v - stand_pat;
  }
  return alpha;
}

}  // namespace ostrim
