/*
 * Generates pseudo-legal moves lazily, one piece's batch at a time. When the move stack is empty,
 * next_move asks next_piece for the following piece of the side to move and fills the stack with
 * that piece's moves, then pops them last in, first out. The king's batch also carries castling
 * and en passant, whose tests is_playable_special reuses. Legality is settled afterwards by
 * leaves_king_safe, which count_legal_moves applies to every generated move and is_legal_move to
 * the matching one, each on a scratch copy from copy_for_generation.
 */
#include "board/movegen.h"

#include "board/attacks.h"
#include "board/makemove.h"

namespace ostrim {
namespace {

inline void push(Position& p, Square from, int to_code) { *p.stack_top++ = make_move(from, to_code); }

// The steps are constants (see kQueenSteps): each direction is a load at a
// fixed offset from the piece's square.
template <int N>
void generate_slider(Position& p, const PieceRecord& piece, const int (&steps)[N]) {
  const Board& b = *p.board;
  const Square from = piece.square;
  // at points at the piece's own entry, so at[d] reads the square d steps away; an empty square
  // holds the board's header record, not a null pointer.
  PieceRecord* const* at = &b.square_array[from + kSquareArrayOffset];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    const int d = steps[i];
    int offset = d;
    // The ray runs while squares hold the header, pushing one quiet move per square; the first
    // other record ends it and is pushed only if it is the opponent's. E.g. a rook on 0 stepping
    // +1 over empty 1 and 2 to an enemy on 3 pushes 0→1, 0→2, 0→3.
    while (at[offset] == &b.header) {
      push(p, from, from + offset);
      offset += d;
    }
    if (at[offset]->colour == p.opponent) push(p, from, from + offset);
  }
}

void generate_steps(Position& p, const PieceRecord& piece, const int (&steps)[8]) {
  const Board& b = *p.board;
  const Square from = piece.square;
  PieceRecord* const* at = &b.square_array[from + kSquareArrayOffset];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const PieceRecord* target = at[steps[i]];
    if (target == &b.header || target->colour == p.opponent) push(p, from, from + steps[i]);
  }
}

bool rook_of(const Board& b, Square s, Colour c) {
  const PieceRecord* r = piece_at(b, s);
  return r->colour == c && r->type->kind == kKindRook;
}

// The king stands on k; k+1 and k+2 must be empty, a rook of the mover's colour must be on k+3,
// and only k and k+1 are tested for attack, since the king's landing square is left to
// leaves_king_safe.
bool may_castle_king_side(const Position& p, Square k) {
  const Board& b = *p.board;
  uint32_t right = p.side > 0 ? status::kWhiteKingSide : status::kBlackKingSide;
  return (p.status & right) && is_empty(b, k + 1) && is_empty(b, k + 2) && rook_of(b, k + 3, p.side) &&
         !square_attacked(p, k) && !square_attacked(p, k + 1);
}

bool may_castle_queen_side(const Position& p, Square k) {
  const Board& b = *p.board;
  uint32_t right = p.side > 0 ? status::kWhiteQueenSide : status::kBlackQueenSide;
  return (p.status & right) && is_empty(b, k - 1) && is_empty(b, k - 2) && is_empty(b, k - 3) &&
         rook_of(b, k - 4, p.side) && !square_attacked(p, k) && !square_attacked(p, k - 1);
}

void generate_castling(Position& p, Square k) {
  if (may_castle_king_side(p, k)) push(p, k, k + 2);
  if (may_castle_queen_side(p, k)) push(p, k, k - 2);
}

// The squares from which a pawn of the side to move takes en passant.
bool takes_en_passant(const Position& p, Square from) {
  if ((p.flags & moveflag::kEnPassant) == 0) return false;
  int pawn_type = p.side > 0 ? kWhitePawnType : kBlackPawnType;
  Square e = p.ep_square;
  // A White pawn captures towards +15 or +17, so it must stand on e-15 or e-17; Black mirrors
  // this. E.g. ep square 40 for White admits pawns on 25 or 23.
  bool beside = p.side > 0 ? (from == e - 15 || from == e - 17) : (from == e + 15 || from == e + 17);
  return beside && piece_at(*p.board, from)->type->index == pawn_type;
}

void generate_en_passant(Position& p) {
  if ((p.flags & moveflag::kEnPassant) == 0) return;
  Square e = p.ep_square;
  Square first = p.side > 0 ? e - 15 : e + 15;
  Square second = p.side > 0 ? e - 17 : e + 17;
  if (takes_en_passant(p, first)) push(p, first, e);
  if (takes_en_passant(p, second)) push(p, second, e);
}

// Castling and en passant come out in the king's batch rather than a pawn's, because generate_pawn
// only captures onto squares holding an opponent's record.
void generate_king(Position& p, const PieceRecord& king) {
  generate_castling(p, king.square);
  generate_en_passant(p);
  generate_steps(p, king, kQueenSteps);
}

// Under-promotions for the target file, then the plain move (a queen).
void push_promotions(Position& p, Square from, Square to, Colour side) {
  int file = file_of(to);
  if (side > 0) {
    push(p, from, kWhitePromoteRook + file);
    push(p, from, kWhitePromoteBishop + file);
    push(p, from, kWhitePromoteKnight + file);
  } else {
    push(p, from, kBlackPromoteRook + file);
    push(p, from, kBlackPromoteBishop + file);
    push(p, from, kBlackPromoteKnight + file);
  }
  // Pushed last, the plain move is popped before the three under-promotions, whose codes carry
  // only the target file.
  push(p, from, to);
}

// The pawn's side is a constant (the type says it), so every square is a
// fixed offset from the pawn's.
template <Colour kSide>
void generate_pawn(Position& p, const PieceRecord& pawn) {
  const Board& b = *p.board;
  const Square s = pawn.square;
  constexpr int kUp = 16 * kSide;
  PieceRecord* const* at = &b.square_array[s + kSquareArrayOffset];
  // kUp is 16 per rank, so White promotes from squares 96 and up and double-steps from below 32,
  // Black the reverse; e.g. a white pawn on 100 pushes to 116 as four promotions.
  const bool promoting = kSide > 0 ? s >= 96 : s < 32;
  const bool home = kSide > 0 ? s < 32 : s >= 96;
  if (at[kUp] == &b.header) {
    if (promoting)
      push_promotions(p, s, s + kUp, kSide);
    else
      push(p, s, s + kUp);
    if (home && at[2 * kUp] == &b.header) push(p, s, s + 2 * kUp);
  }
  // White captures towards +15 then +17; Black towards -15 then -17.
  for (int d : {kUp - kSide, kUp + kSide}) {
    if (at[d]->colour != -kSide) continue;
    if (promoting)
      push_promotions(p, s, s + d, kSide);
    else
      push(p, s, s + d);
  }
}

void generate_batch(Position& p, const PieceRecord& piece) {
  switch (piece.type->index) {
    case kBlackQueenType:
    case kWhiteQueenType:
      generate_slider(p, piece, kQueenSteps);
      break;
    case kBlackRookType:
    case kWhiteRookType:
      generate_slider(p, piece, kRookSteps);
      break;
    case kBlackBishopType:
    case kWhiteBishopType:
      generate_slider(p, piece, kBishopSteps);
      break;
    case kBlackKnightType:
    case kWhiteKnightType:
      generate_steps(p, piece, kKnightSteps);
      break;
    case kBlackKingType:
    case kWhiteKingType:
      generate_king(p, piece);
      break;
    case kWhitePawnType:
      generate_pawn<kWhite>(p, piece);
      break;
    default:  // a black pawn
      generate_pawn<kBlack>(p, piece);
      break;
  }
}

// The piece whose batch comes next: list order, with the designated piece
// (a threatened piece) first and then skipped.
PieceRecord* next_piece(Position& p) {
  PieceRecord* cursor = p.cursor;
  // With the flag set and a designated piece of the side to move, that piece comes first, then
  // list order without it. For head, A, B, C with B designated, the cursor goes head→B, B→A, A→C
  // (B skipped), C→header.
  if (p.flags & moveflag::kThreatPending) {
    PieceRecord* first = p.designated;
    if (first != &p.board->header && first->colour == p.side) {
      PieceRecord* head = &p.side_list->head;
      if (cursor == head) return first;
      PieceRecord* next = cursor == first ? head->next : cursor->next;
      return next == first ? next->next : next;
    }
  }
  return cursor->next;
}

}  // namespace

Move next_move(Position& p) {
  // Empty batches make the loop draw again. At the list's end p.cursor is left unchanged, so every
  // later call reaches the header again and returns the null move.
  while (p.stack_top == p.stack) {
    PieceRecord* piece = next_piece(p);
    if (piece == &p.board->header) return kNullMove;  // the list's end
    p.cursor = piece;
    generate_batch(p, *piece);
  }
  return *--p.stack_top;
}

bool is_playable_special(const Position& p, Move m) {
  const Board& b = *p.board;
  Square from = move_from(m);
  int to = move_to_code(m);
  if (to < 0 || !on_board(from) || !on_board(to)) return false;
  const PieceRecord* mover = piece_at(b, from);
  if (mover->colour != p.side) return false;
  // A king on its own square counts as special only for a two-file step, and then only if the
  // castling test passes.
  if (mover->type->kind == kKindKing && from == king_of(*p.board, p.side)->square) {
    if (to == from + 2) return may_castle_king_side(p, from);
    if (to == from - 2) return may_castle_queen_side(p, from);
    return false;
  }
  return to == p.ep_square && takes_en_passant(p, from);
}

// The child shares p's board, so make_move changes it until unmake_move restores it; a move that
// captures a king is unsafe, as is one after which the opponent attacks the mover's king.
bool leaves_king_safe(Position& p, Move m) {
  Position child;
  construct_position(child, *p.board);
  make_move(p, m, child);
  bool safe = child.captured->type->kind != kKindKing &&
              !attacked_by(*p.board, child.side, king_of(*p.board, p.side)->square);
  unmake_move(child);
  return safe;
}

void copy_for_generation(Position& scratch, const Position& p) {
  construct_position(scratch, *p.board);
  copy_position(scratch, p);
  reset_generation(scratch);
  scratch.flags &= ~moveflag::kThreatPending;
}

bool is_legal_move(const Position& p, Move m) {
  if (m == kNullMove) return false;
  Position scratch;
  copy_for_generation(scratch, p);
  for (Move g = next_move(scratch); g != kNullMove; g = next_move(scratch)) {
    if (g == m) return leaves_king_safe(scratch, m);
  }
  return false;
}

int count_legal_moves(const Position& p) {
  Position scratch;
  copy_for_generation(scratch, p);
  int count = 0;
  for (Move m = next_move(scratch); m != kNullMove; m = next_move(scratch))
    if (leaves_king_safe(scratch, m)) ++count;
  return count;
}

}  // namespace ostrim
