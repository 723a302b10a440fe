/*
 * Plays and takes back one move on the shared board, keeping the square array, per-side lists,
 * type counts, material, pawn-file counts and the incremental score in step. make_move fills the
 * child record c from the parent p. update_key and update_castling then read the board and c, so
 * they run after make_move. unmake_move restores the board from c alone. Captured records are
 * relinked through their old neighbours, so moves must be taken back in the reverse order they
 * were made.
 */
#include "board/makemove.h"

#include "board/attacks.h"
#include "common/engine_flags.h"

namespace ostrim {
namespace {

inline bool is_pawn(const PieceRecord* r) { return r->type->kind == kKindPawn; }

int16_t& pawn_table_a(Board& b, Colour c, Square s) { return b.eval.pawn_square[colour_index(c)][s]; }
int16_t& pawn_table_b(Board& b, Colour c, Square s) {
  return b.eval.pawn_square[colour_index(c)][s + 8];
}

// The mover takes back its own previous move, and the square it returns to
// does not lie strictly inside the opponent's last move's path.
bool reverses_previous_move(const Position& p, Move m) {
  // p.parent holds the mover's own previous move (m1) and p.move the opponent's reply (m2); a
  // move's high byte is its to-square.
  const Position* g = p.parent;
  if (g == nullptr) return false;
  Move m1 = g->move;
  Move m2 = p.move;
  if (move_from(m) != (m1 >> 8) || (m >> 8) != move_from(m1)) return false;
  int to = m >> 8;
  int m2_from = move_from(m2);
  int m2_to = m2 >> 8;
  int path = kDirectionTable[m2_to - m2_from + 119];
  // Example: after the opponent's rook goes a1 (0) to h1 (7) the path step is 1; a return to d1
  // (3) gives step 1 both ways, lies inside, and is not a reversal.
  bool inside = path == kDirectionTable[m2_to - to + 119] && path == kDirectionTable[to - m2_from + 119];
  return !inside;
}

// The cannot-win rule after a capture: no pawns, rooks or queens, and at most
// one minor piece, or exactly two knights against a side without pawns.
// The first test settles nearly every call, so it is inlined into make.
bool cannot_win_by_minor_pieces(const Board& b, int own) {
  const PieceType* t = b.types;
  static constexpr int kPawn[2] = {kWhitePawnType, kBlackPawnType};
  static constexpr int kKnight[2] = {kWhiteKnightType, kBlackKnightType};
  static constexpr int kBishop[2] = {kWhiteBishopType, kBlackBishopType};
  int bishops = t[kBishop[own]].count;
  int knights = t[kKnight[own]].count;
  if (bishops + knights <= 1) return true;
  return bishops == 0 && knights == 2 && t[kPawn[1 - own]].count == 0;
}

inline bool cannot_win(const Board& b, Colour c) {
  const PieceType* t = b.types;
  const int own = c > 0 ? 0 : 1;
  const int pawn = c > 0 ? kWhitePawnType : kBlackPawnType;
  const int rook = c > 0 ? kWhiteRookType : kBlackRookType;
  const int queen = c > 0 ? kWhiteQueenType : kBlackQueenType;
  if ((t[pawn].count | t[rook].count | t[queen].count) != 0) return false;
  return cannot_win_by_minor_pieces(b, own);
}

// An irreversible move by the side the no-progress adjustment of the last
// evaluation was charged to undoes it; the stored sign is relative to the
// root side. The other side's pawn move is no progress of the side ahead,
// so it leaves the charge (and that side's clock) where it is.
void undo_no_progress(Position& c, Board& b, Colour mover) {
  c.idle_plies[colour_index(mover)] = 0;
  if ((c.status & status::kAdjustmentPending) == 0 || b.eval.progress_owed_by != mover) return;
  c.status &= ~status::kAdjustmentPending;
  // c.score is from c.side's view, so the adjustment stored relative to the root side is added
  // when c.side is the root side and subtracted otherwise.
  if (c.side == root_side())
    c.score += b.eval.irreversible_adjustment;
  else
    c.score -= b.eval.irreversible_adjustment;
}

PieceType* promotion_type(Board& b, Colour c, int code) {
  int kind = code < 0 ? underpromotion_kind(code) : kKindQueen;
  int index = c > 0 ? kWhitePawnType + (kind - kKindPawn) : kBlackPawnType - (kind - kKindPawn);
  return &b.types[index];
}

void move_piece(Board& b, PieceRecord* r, Square from, Square to) {
  piece_at(b, from) = &b.header;
  piece_at(b, to) = r;
  r->square = to;
}

}  // namespace

int rescore_rook(PieceRecord& rook) {
  Board& b = *rook.board;
  int file = file_of(rook.square);
  // The open-file bonus is added when neither side has a pawn on the file; returning new minus old
  // lets callers add the change to a running total.
  int score = rook.type->table[rook.square] + rook.type->bonus;
  if (pawns_on_file(b.white, file) == 0 && pawns_on_file(b.black, file) == 0)
    score += b.eval.open_file_bonus;
  int change = score - rook.score;
  rook.score = score;
  return change;
}

int rescore_rooks_on_file(Board& b, int file) {
  int change = 0;
  for (int slot : kWhiteRookSlots) {
    PieceRecord& r = b.slots[slot];
    // A captured rook's square carries +8, so its low four bits never match a file 0..7; White
    // rooks add and Black rooks subtract, giving White's view.
    if ((r.square & 15) == file) change += rescore_rook(r);
  }
  for (int slot : kBlackRookSlots) {
    PieceRecord& r = b.slots[slot];
    if ((r.square & 15) == file) change -= rescore_rook(r);
  }
  return change;
}

int pawn_removed_from_file(Board& b, Colour c, int f) {
  SideList& side = side_list(b, c);
  const int16_t* t1 = b.eval.isolated_pawn[colour_index(c)];
  const int16_t* t2 = b.eval.isolated_file[colour_index(c)];
  int r = (pawns_on_file(side, f - 1) == 0 && pawns_on_file(side, f + 1) == 0) ? t1[f] : 0;
  if (--pawns_on_file(side, f) > 0) return r;
  // When the file empties, a neighbour with pawns and none beyond it becomes isolated. Example:
  // removing the only pawn on file 3, with one pawn on file 2 and none on file 1, takes t1[2] off
  // r.
  for (int g : {f - 1, f + 1}) {
    int outer = g < f ? f - 2 : f + 2;
    int n = pawns_on_file(side, g);
    if (pawns_on_file(side, outer) == 0 && n >= 1) r -= n == 1 ? t1[g] : t2[g];
  }
  if (pawns_on_file(*side.opponent, f) > 0) return r;
  int x = rescore_rooks_on_file(b, f);  // the file has opened
  // The rook change is in White's view and is turned into c's view before it joins r.
  return c > 0 ? r + x : r - x;
}

int pawn_added_to_file(Board& b, Colour c, int f) {
  SideList& side = side_list(b, c);
  const int16_t* t1 = b.eval.isolated_pawn[colour_index(c)];
  const int16_t* t2 = b.eval.isolated_file[colour_index(c)];
  int r = (pawns_on_file(side, f - 1) == 0 && pawns_on_file(side, f + 1) == 0) ? -t1[f] : 0;
  if (pawns_on_file(side, f)++ != 0) return r;
  for (int g : {f - 1, f + 1}) {
    int outer = g < f ? f - 2 : f + 2;
    int n = pawns_on_file(side, g);
    if (pawns_on_file(side, outer) == 0 && n >= 1) r += n == 1 ? t1[g] : t2[g];
  }
  if (pawns_on_file(*side.opponent, f) > 0) return r;
  int x = rescore_rooks_on_file(b, f);  // the file has closed
  return c > 0 ? r + x : r - x;
}

void make_move(Position& p, Move m, Position& c) {
  Board& b = *p.board;
  ++b.nodes;
  begin_reply(c, p);
  const Colour mover = p.side;

  Square from = move_from(m);
  int code = move_to_code(m);
  Square to = move_to(m);
  PieceRecord* moved = piece_at(b, from);
  // The from-square is emptied before to is read, and captured holds the header when to was empty.
  piece_at(b, from) = &b.header;
  PieceRecord* captured = piece_at(b, to);
  piece_at(b, to) = moved;
  moved->square = to;

  reset_generation(c);
  c.repetition = 0;
  c.idle_plies[0] = p.idle_plies[0] + 1;
  c.idle_plies[1] = p.idle_plies[1] + 1;
  c.previous_score = moved->score;
  moved->score = moved->type->table[to] + moved->type->bonus;
  // The parent's score is negated into the child's view, then the mover's gain is subtracted.
  // Example: p.score 30, moved score 10 rising to 25, gives c.score = tempo() - 30 - 15.
  c.score = tempo() - p.score + (c.previous_score - moved->score);
  c.refutation = static_cast<Move>((c.refutation & 0xFF) | (kNullSquare << 8));
  c.move = m;

  if ((p.flags & moveflag::kEnPassant) && to == p.ep_square && is_pawn(moved)) {
    // c.side is the victim's colour: White taking on e6 (84) removes the pawn on e5 (68).
    Square victim = to + 16 * c.side;
    captured = piece_at(b, victim);
    piece_at(b, victim) = &b.header;
    c.flags |= moveflag::kSpecial;
  }
  c.captured = captured;

  if (captured == &b.header) {
    c.halfmove = p.halfmove + 1;
    if (c.halfmove >= 3) {
      // At 100 quiet plies a non-pawn move marks the side to move in c with its cannot-win bit.
      if (c.halfmove >= 100 && !is_pawn(moved)) c.status |= c.side_list->cannot_win;
      if (reverses_previous_move(p, m)) {
        c.repetition = p.repetition + 1;
        // Six consecutive reversing plies end the node as a draw; the board has already been
        // changed and must still be unmade.
        if (c.repetition >= 6) {
          c.score = 0;
          c.status |= status::kTerminal;
          return;
        }
      }
    }
  } else {
    c.score -= captured->score;
    // The record is unlinked but keeps its own links, which unmake_move uses to put it back.
    captured->prev->next = captured->next;
    captured->next->prev = captured->prev;
    captured->square += 8;
    --captured->type->count;
    --b.piece_count;
    if (is_pawn(captured)) {
      c.score += pawn_removed_from_file(b, c.side, file_of(to)) - pawn_table_a(b, c.side, to) -
                 pawn_table_b(b, c.side, to);
    } else {
      b.piece_material -= captured->type->value;
      if (b.piece_material == 0) c.flags |= moveflag::kNoPieceMaterial;
    }
    if (is_pawn(moved)) {
      // A capturing pawn changes file: it joins to's file and leaves from's, both charged to the
      // mover and so subtracted in c's view.
      c.score -= pawn_added_to_file(b, mover, file_of(to));
      c.score -= pawn_removed_from_file(b, mover, file_of(from));
    }
    if (captured->type->kind == kKindKing) {
      c.score = -kScoreInfinite;
      c.status |= status::kTerminal;
      return;
    }
    if (cannot_win(b, kWhite)) c.status |= status::kWhiteCannotWin;
    if (cannot_win(b, kBlack)) c.status |= status::kBlackCannotWin;
    c.halfmove = 0;
    undo_no_progress(c, b, mover);
  }

  switch (moved->type->kind) {
    case kKindPawn: {
      if (to >= 112 || to < 16) {
        --moved->type->count;
        PieceType* promoted = promotion_type(b, mover, code);
        c.flags |= moveflag::kSpecial;
        if (b.piece_material == 0) c.flags |= moveflag::kNoPieceMaterial;
        ++promoted->count;
        set_type(*moved, promoted);
        int score = promoted->table[to] + promoted->bonus;
        c.score = c.score - score + moved->score;
        moved->score = score;
        b.piece_material += promoted->value;
        c.score -= pawn_removed_from_file(b, mover, file_of(to));
      } else if (to - from == 32 * mover) {
        c.flags |= moveflag::kEnPassant;
        c.ep_square = to - 16 * mover;
      }
      if (captured == &b.header) c.score += pawn_table_a(b, mover, from) - pawn_table_a(b, mover, to);
      c.halfmove = 0;
      undo_no_progress(c, b, mover);
      break;
    }
    case kKindRook:
      // The score set earlier in make_move lacks the open-file bonus; rescore_rook adds it, and
      // the change counts against c.
      c.score -= rescore_rook(*moved);
      break;
    case kKindKing: {
      int distance = to - from;
      if (distance == 2 || distance == -2) {
        // Example: White e1 (4) to g1 (6) moves the rook from 7 to 5; e1 to c1 (2) moves it from 0
        // to 3.
        Square rook_from = distance > 0 ? to + 1 : to - 2;
        Square rook_to = distance > 0 ? to - 1 : to + 1;
        PieceRecord* rook = piece_at(b, rook_from);
        move_piece(b, rook, rook_from, rook_to);
        c.flags |= moveflag::kSpecial;
        c.score -= rescore_rook(*rook);
      }
      // Any king move, castling or not, clears the mover's castling bits.
      c.status &= mover > 0 ? ~status::kWhiteCastling : ~status::kBlackCastling;
      break;
    }
    default:
      break;
  }
}

void update_key(Position& c) {
  const Position& p = *c.parent;
  Board& b = *c.board;
  Move m = c.move;
  Square from = move_from(m);
  Square to = move_to(m);
  const PieceRecord* moved = piece_at(b, to);
  const PieceRecord* captured = c.captured;
  const Colour mover = p.side;
  // Starts from the parent's key; moved already has its new type, so a promotion is first keyed as
  // the promoted piece on both squares.
  c.key = p.key;
  xor_key(c.key, moved->type->keys[from]);
  xor_key(c.key, moved->type->keys[to]);
  c.key.low ^= kBlackToMoveBit;
  if (captured != &b.header) xor_key(c.key, captured->type->keys[to]);
  if ((c.flags & moveflag::kSpecial) == 0) return;
  int kind = moved->type->kind;
  if (kind == kKindPawn) {  // en passant
    // The capture was keyed at to, where the en passant victim never stood; that is undone and the
    // key at its real square applied.
    xor_key(c.key, captured->type->keys[to - 16 * mover]);
    xor_key(c.key, captured->type->keys[to]);
  } else if (kind != kKindKing) {  // promotion
    // The promoted type's key at from is taken back and the pawn's put in its place.
    xor_key(c.key, moved->type->keys[from]);
    xor_key(c.key, b.types[mover > 0 ? kWhitePawnType : kBlackPawnType].keys[from]);
  } else {  // castling
    const HashKey* rook_keys = b.types[mover > 0 ? kWhiteRookType : kBlackRookType].keys;
    bool king_side = to > from;
    xor_key(c.key, rook_keys[king_side ? to + 1 : to - 2]);
    xor_key(c.key, rook_keys[king_side ? to - 1 : to + 1]);
  }
}

void update_castling(Position& c) {
  const Board& b = *c.board;
  auto holds = [&b](Square s, int type) { return piece_at(b, s)->type->index == type; };
  // A right is dropped once its corner no longer holds that side's rook, so a moved or captured
  // rook ends it.
  if (c.status & status::kWhiteCastling) {
    if (!holds(kA1, kWhiteRookType)) c.status &= ~status::kWhiteQueenSide;
    if (!holds(kH1, kWhiteRookType)) c.status &= ~status::kWhiteKingSide;
  }
  if (c.status & status::kBlackCastling) {
    if (!holds(kA8, kBlackRookType)) c.status &= ~status::kBlackQueenSide;
    if (!holds(kH8, kBlackRookType)) c.status &= ~status::kBlackKingSide;
  }
}

void unmake_move(Position& c) {
  Board& b = *c.board;
  Move m = c.move;
  Square from = move_from(m);
  Square to = move_to(m);
  PieceRecord* moved = piece_at(b, to);
  PieceRecord* captured = c.captured;
  const Colour mover = c.opponent;
  piece_at(b, from) = moved;
  moved->square = from;
  piece_at(b, to) = captured;

  if (c.flags & moveflag::kSpecial) {
    int kind = moved->type->kind;
    if (kind == kKindKing) {
      bool king_side = to > from;
      Square rook_home = king_side ? to + 1 : to - 2;
      Square rook_now = king_side ? to - 1 : to + 1;
      PieceRecord* rook = piece_at(b, rook_now);
      move_piece(b, rook, rook_now, rook_home);
      rescore_rook(*rook);
    } else if (kind == kKindPawn) {  // en passant
      piece_at(b, to) = &b.header;
      piece_at(b, to + 16 * c.side) = captured;
    } else {  // promotion
      --moved->type->count;
      b.piece_material -= moved->type->value;
      set_type(*moved, &b.types[mover > 0 ? kWhitePawnType : kBlackPawnType]);
      ++moved->type->count;
      pawn_added_to_file(b, mover, file_of(to));
    }
  }

  if (captured != &b.header) {
    // Relinking through the record's stale neighbours works only when those neighbours are
    // unchanged, which holds when moves are unmade in the reverse order of making.
    captured->prev->next = captured;
    captured->next->prev = captured;
    captured->square -= 8;
    ++captured->type->count;
    ++b.piece_count;
    SideList& own = *c.side_list;
    SideList& movers = *own.opponent;
    if (is_pawn(captured)) {
      int f = file_of(to);
      if (pawns_on_file(own, f)++ == 0 && pawns_on_file(movers, f) == 0) rescore_rooks_on_file(b, f);
    } else {
      b.piece_material += captured->type->value;
    }
    if (is_pawn(moved)) {
      int ff = file_of(from);
      if (pawns_on_file(movers, ff)++ == 0 && pawns_on_file(own, ff) == 0) rescore_rooks_on_file(b, ff);
      int tf = file_of(to);
      if (--pawns_on_file(movers, tf) == 0 && pawns_on_file(own, tf) == 0) rescore_rooks_on_file(b, tf);
    }
  }
  moved->score = c.previous_score;
}

}  // namespace ostrim
