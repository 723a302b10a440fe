/*
 * Answers attack questions about squares and checks moves before they are pushed. attacked_by
 * walks one side's piece list through first_attacker. scan_for_target finds a piece's target by
 * walking the enemy list backward from the king, and hands pawns to pawn_target. is_pseudo_legal
 * tests a move's shape against the 0x88 attack tables, so validate_and_push can turn it away.
 */
#include "board/attacks.h"

#include "board/movegen.h"

namespace ostrim {

bool attacked_by(Board& b, Colour attacker, Square s) {
  return first_attacker(b, side_list(b, attacker).head.next, s) != &b.header;
}

namespace {

// A pawn on s: the more valuable enemy piece it attacks, else its promotion
// square when free.
Square pawn_target(Board& b, Square s, Colour colour, int limit) {
  // Example: a White pawn on e2 (20) looks at 35 (d3) and 37 (f3); Black's squares are the same
  // steps taken downward.
  Square left = colour > 0 ? s + 15 : s - 15;
  Square right = colour > 0 ? s + 17 : s - 17;
  auto counts = [&](Square t) {
    const PieceRecord* r = piece_at(b, t);
    if (r->colour != -colour) return false;
    int kind = r->type->kind;
    // Empty and off-board squares hold records with no colour, so they fail the colour test.
    return limit == kKingOnly ? kind == kKindKing : kind >= kKindKnight;
  };
  bool left_counts = counts(left);
  bool right_counts = counts(right);
  if (left_counts || right_counts) {
    if (!right_counts) return left;
    if (!left_counts) return right;
    int left_index = piece_at(b, left)->type->index;
    int right_index = piece_at(b, right)->type->index;
    // White's pieces are worth more at higher indices, Black's at lower.
    bool right_better = colour > 0 ? right_index < left_index : right_index > left_index;
    return right_better ? right : left;
  }
  // With no target, a pawn on its seventh rank reports the free square ahead. That rank is 96..111
  // for White and 16..31 for Black; the last rank is handled by the caller.
  bool seventh = colour > 0 ? s >= 96 : s < 32;
  Square front = s + 16 * colour;
  if (seventh && is_empty(b, front)) return front;
  return kNullSquare;
}

bool defended(Board& b, const PieceRecord& y) { return attacked_by(b, y.colour, y.square); }

}  // namespace

Square scan_for_target(Board& b, Square s, const PieceType* type, Colour colour, int limit) {
  if (type->kind == kKindPawn) {
    bool last_rank = colour > 0 ? s >= 112 : s < 16;
    if (!last_rank) return pawn_target(b, s, colour, limit);
    type = &b.types[colour > 0 ? kWhiteQueenType : kBlackQueenType];  // promoting: a queen
  }
  if (limit == kOwnClass) limit = type->value_class;
  SideList& enemies = side_list(b, -colour);
  // The walk goes backward from the enemy king and stops at the first record whose value class is
  // at or below the limit, so records behind it are never examined.
  for (PieceRecord* y = king_of(b, -colour); y != &enemies.head; y = y->prev) {
    if (y->type->value_class <= limit) return kNullSquare;
    if (!attacks_from(b, type->attack_bit, s, y->square)) continue;
    if (y->type->value_class > type->value_class || !defended(b, *y)) return y->square;
  }
  return kNullSquare;
}

bool is_pseudo_legal(const Position& p, Move m) {
  const Board& b = *p.board;
  Square from = move_from(m);
  int to = move_to_code(m);
  if (to < 0 || !on_board(from) || !on_board(to)) return false;
  const PieceRecord* a = piece_at(b, from);
  const PieceRecord* t = piece_at(b, to);
  if (a->colour != p.side || t->colour == p.side) return false;
  int kind = a->type->kind;
  if (kind == kKindPawn) {
    Square forward = from + 16 * p.side;
    if (to == forward + 1 || to == forward - 1) return t != &b.header;
    if (t != &b.header) return false;
    if (to == forward) return true;
    // Example: a pawn on e2 (20) with forward 36 may reach 52 only when 36 is empty; the double
    // step is allowed only from squares below 32 or above 95.
    return to == forward + 16 * p.side && is_empty(b, forward) && (from < 32 || from > 95);
  }
  return attacks_from(b, a->type->attack_bit, from, to);
}

void validate_and_push(Position& p, Move m) {
  if (is_pseudo_legal(p, m)) push_move(p, m);
}

}  // namespace ostrim
