// `Search`: one node of the full-width search, with the table, null move,
// internal deepening, beta narrowing, the threat pre-search and the move loop.
#include "board/makemove.h"
#include "board/movegen.h"
#include "common/hooks.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/search_support.h"
#include "search/transposition.h"

namespace ostrim {

// Read at the root: when depth equals search_state.iteration_depth, Search takes killers[0] as its
// best move and previous_score as the expected score, instead of running internal deepening.
SearchState search_state;
SearchListener search_listener = nullptr;

namespace {

// A null-move fail-high at depth 13 or more is checked again by a real search 11 plies shallower;
// for example, depth 15 is verified at depth 4.
constexpr int kNullMoveVerifyDepth = 13;
constexpr int kNullMoveVerifyReduction = 11;
// Below depth 25, beta narrows to the expected score plus 43.
constexpr int kNarrowingMargin = 43;
constexpr int kNarrowingMaxDepth = 25;
// Added to the threat pre-search record's score.
constexpr int kPreSearchBonus = 23;
// Commands are polled only at nodes of depth 5 or more.
constexpr int kPollDepth = 5;

// Doubles the depth and sets the low bit when a threat is pending, so a node with a threat ranks
// just above the same depth without one. Depth 3 with a threat gives 7; depth 0 gives 0, which is
// clamped up to 1.
int depth_key_of(const Position& p, int depth) {
  int key = 2 * depth + ((p.flags & moveflag::kThreatPending) ? 1 : 0);
  return key < 1 ? 1 : (key > 254 ? 254 : key);
}

// Whether the entry's on-path mark names this thread's path, the game, or
// the path of the thread that gave this thread its task.
bool signals_repetition(const Board& b, uint16_t flags_word) {
  if ((flags_word & ttflag::kOnPath) == 0) return false;
  int owner = flags_word & ttflag::kOwnerMask;
  // The engine-thread owner stands for the game itself.
  if (owner == kEngineThread || owner == b.thread_number) return true;
  return b.task_giver != nullptr && owner == b.task_giver->thread_number;
}

// The node's table entry; the board counts the entries its thread holds.
struct HeldEntry {
  TTEntry* entry = nullptr;
  bool held = false;
  // Restored by release_entry when the node gives the entry up without storing.
  uint16_t flags_before = 0;
  Board* board = nullptr;

  // Must come before given_back or release, which use the board it records.
  void claimed(Board& b) {
    board = &b;
    ++b.held_entries;
  }
  // Only drops the count; used after a store has already written the flags.
  void given_back() {
    held = false;
    --board->held_entries;
  }
  // Does nothing when nothing is held, so every exit path can call it.
  void release() {
    if (!held) return;
    release_entry(*entry, flags_before);
    given_back();
  }
};

}  // namespace

int Search(Position& p, int depth, int beta, int alpha, Move* killers, Move* pv,
           const Move* excluded) {
  Board& b = *p.board;
  // Cleared first, so an early return leaves no variation.
  pv[0] = kNullMove;
  pv[1] = kNullMove;
  // Below depth 3 this is the gain a move must exceed to be searched. -kScoreInfinite turns the
  // test off, because the move loop only prunes when the base is above -20.
  p.futility_base = (depth < 3 && (p.flags & moveflag::kNoFrontierPruning) == 0)
                        ? alpha + futility_margin() - p.score
                        : -kScoreInfinite;
  // p.floor is what this node returns when mated, so no result falls below it; a beta at or under
  // it is already met.
  if (beta <= p.floor) return beta;
  // Too deep: the static score, clamped into the window.
  if (too_deep(p)) return p.score > alpha ? (p.score < beta ? p.score : beta) : alpha;

  // Moves the caller pushed stay on the stack and come first.
  push_candidates(p, killers);
  p.best_move = kNullMove;
  p.hash_move = 0;
  // Nothing below alpha matters here: starting the best-so-far there gives
  // the threat pre-search and the children's threat tests the threshold the
  // window already demands, instead of searching for any threat at all.
  p.best_so_far = alpha;
  p.bound_flags = ttflag::kUpperBound;
  p.pending_threat = kNullMove;
  p.expected = kScoreInfinite;
  int depth_key = depth_key_of(p, depth);

  // Table probe and claim.
  HeldEntry entry;
  // A search with excluded moves neither probes nor stores.
  if (excluded == nullptr) {
    ostrim::Probe probe = probe_and_claim(p.key, depth_key, b.thread_number);
    entry.entry = probe.entry;
    entry.held = probe.held;
    entry.flags_before = probe.flags_before;
    if (entry.held) entry.claimed(b);
  }
  p.entry_flags = entry.flags_before;
  if (entry.entry != nullptr) {
    TTEntry& e = *entry.entry;
    bool repetition = signals_repetition(b, entry.flags_before);
    int stored_key = tt_read(e.depth_key);
    // Key 0 is an empty entry and kGameHistoryDepthKey a game-history mark; neither carries a
    // score or a move.
    bool has_data = stored_key != 0 && stored_key != kGameHistoryDepthKey;
    Move stored = entry_has_move(e) && has_data ? entry_move(e) : kNullMove;
    int stored_score = score_from_table(tt_read(e.score), p.floor);
    // kExact holds both bound bits, so bounds is upper, lower, both or neither.
    uint16_t bounds = entry.flags_before & ttflag::kExact;
    bool ignore = false;
    // The stored move goes from the parent move's to-square back to its from-square.
    if (has_data && p.parent != nullptr && stored != kNullMove &&
        move_from(stored) == (p.parent->move >> 8) && (stored >> 8) == move_from(p.parent->move) &&
        p.halfmove >= 2 && stored_score >= 1 && !repetition) {
      ignore = true;  // it would take back our own last move: neither move nor cut
    }
    if (!ignore) {
      // At a reduced node, a stored upper bound below beta fails low at once.
      if (has_data && (p.flags & moveflag::kReduced) && stored_score < beta && (bounds & ttflag::kUpperBound)) {
        entry.release();
        return alpha;
      }
      // The move is skipped only when the entry is more than 4 keys (two plies) shallower and
      // either scores at most beta + 35 or has no lower bound. Keys 20 against 14 differ by 6, so
      // the move is used only with a lower bound above beta + 35.
      if (stored != kNullMove &&
          !(depth_key - stored_key > 4 && (stored_score <= beta + 35 || !(bounds & ttflag::kLowerBound)))) {
        // Castling and en passant fail the candidates' test, but an entry
        // whose move is one of them must still serve, or it is lost for good.
        if (is_pseudo_legal(p, stored) || is_playable_special(p, stored)) {
          p.best_move = stored;
          p.hash_move = 1;
          p.expected = (bounds & ttflag::kUpperBound) ? stored_score : kScoreInfinite;
        } else {
          // An unplayable stored move drops the entry, so no cut and no store follow from it.
          entry.release();
          entry.entry = nullptr;
          stored = kNullMove;
        }
      }
      // Never at the root. A repetition mark cuts at any depth; otherwise the stored key must be
      // at least this node's key.
      bool may_cut = entry.entry != nullptr && p.parent != nullptr &&
                     (repetition || (has_data && depth_key <= stored_key));
      if (may_cut) {
        if (stored != kNullMove) pv[0] = stored;
        if (repetition) {
          entry.release();
          return 0;
        }
        if (bounds == ttflag::kExact) {
          entry.release();
          return stored_score;
        }
        if (bounds == ttflag::kUpperBound && stored_score < beta) beta = stored_score;
        if (bounds == ttflag::kLowerBound && alpha < stored_score) {
          // At a bad-move node, alpha is raised only if the hash move would pass the filter.
          bool allowed = (p.flags & moveflag::kBadMove) == 0 ||
                         (p.hash_move && passes_bad_move_filter(p, p.best_move));
          if (allowed) {
            alpha = stored_score;
            p.best_so_far = stored_score;
          }
        }
        if (beta <= alpha) {
          entry.release();
          return alpha;
        }
      }
    }
  }
  p.bound_flags = ttflag::kUpperBound;
  // A bad-move search ranks one key below a normal one of the same depth, both here and in the
  // store test at the end.
  if (p.flags & moveflag::kBadMove) --depth_key;

  // Poll.
  if (depth >= kPollDepth && hooks.poll_commands != nullptr) {
    hooks.poll_commands();
    if (search_interrupted(b)) {
      entry.release();
      return alpha;
    }
  }

  int result = 0;
  bool cut = false;
  Move child_pv[kVariationLength];

  // Null move.
  int reduction = settings.null_move_reduction;
  if (reduction >= 1 && depth >= 4 && p.parent != nullptr && (p.flags & moveflag::kThreatPending) == 0 &&
      beta < kMateScore) {
    Position null_record;
    construct_position(null_record, b);
    build_swapped_record(null_record, p);
    // Uses a depth-1 frontier search when depth minus the reduction would fall below 2. With
    // reduction 3, depth 4 goes to the frontier and depth 5 to Search at depth 2.
    bool by_frontier = depth < reduction + 2;
    notify(by_frontier ? SearchEvent::NullMoveByFrontier : SearchEvent::NullMoveBySearch, p, depth, beta);
    // A null window just at beta, seen from the side that made the null move.
    int v = by_frontier ? -FrontierSearch(null_record, 1, 1 - beta, -beta, p.killers, child_pv)
                        : -Search(null_record, depth - reduction, 1 - beta, -beta, p.killers, child_pv, nullptr);
    if (v >= beta && !search_interrupted(b)) {
      if (depth < kNullMoveVerifyDepth) {
        cut = true;
        result = v;
      } else {
        notify(SearchEvent::NullMoveVerified, p, depth, beta);
        Position copy;
        construct_position(copy, b);
        copy_position(copy, p);
        reset_generation(copy);
        // Searches this same position with the full window; only a result that also reaches beta
        // cuts.
        int verified = Search(copy, depth - kNullMoveVerifyReduction, beta, alpha, killers, child_pv, excluded);
        if (verified >= beta) {
          cut = true;
          result = verified;
        }
      }
      if (cut) {
        pv[0] = kNullMove;
        p.bound_flags = ttflag::kLowerBound;
        p.legal_count = 1;
      }
    }
  }

  if (!cut) {
    // Internal deepening.
    p.entry_beta = beta;
    if (!p.hash_move) {
      if (depth <= 3) {
        p.expected = kScoreInfinite;
      } else if (depth == search_state.iteration_depth && p.parent == nullptr && killers[0] != kNullMove) {
        p.best_move = killers[0];
        push_if_pseudo_legal(p, killers[1]);
        p.expected = search_state.previous_score;
      } else {
        // Otherwise a copy is searched 3 plies shallower, or by the frontier search at depth 4 and
        // below, for both a move and an expected score.
        Position copy;
        construct_position(copy, b);
        copy_position(copy, p);
        reset_generation(copy);
        p.expected = depth <= 4 ? FrontierSearch(copy, 1, beta, alpha, killers, child_pv)
                                : Search(copy, depth - 3, beta, alpha, killers, child_pv, excluded);
        if (child_pv[0] != kNullMove) p.best_move = child_pv[0];
        if (search_interrupted(b)) {
          entry.release();
          return alpha;
        }
      }
    }

    // Beta narrowing.
    bool deep = p.parent && p.parent->parent && p.parent->parent->parent;
    // No narrowing with three or more ancestors.
    if (deep) {
      p.expected = kScoreInfinite;
    } else if (depth < kNarrowingMaxDepth && alpha < kMateScore && p.expected > -kScoreInfinite) {
      // With alpha 10, expected 50 and entry beta 200, beta becomes 93; it is never set below
      // alpha + 1.
      p.expected += kNarrowingMargin;
      if (p.expected <= alpha) p.expected = alpha + 1;
      beta = p.entry_beta < p.expected ? p.entry_beta : p.expected;
      notify(SearchEvent::BetaNarrowed, p, depth, beta);
    } else {
      p.expected = kScoreInfinite;
    }

    // Threat pre-search: our best capture if we could move twice.
    if (settings.use_threat_detection && (p.flags & moveflag::kBadMove) == 0) {
      Position pre;
      construct_position(pre, b);
      copy_position(pre, p);
      reset_generation(pre);
      // The record starts 23 above the position and has an infinite beta. Its result becomes the
      // best-so-far that the children's threat tests must beat.
      pre.score += kPreSearchBonus;
      pre.status |= status::kThreatRecord;
      Move pre_killers[2] = {kNullMove, kNullMove};
      if (depth > 4) {
        pre.status &= pre.side_list->root_mask;
        p.best_so_far = FrontierSearch(pre, 1, kScoreInfinite, p.best_so_far, pre_killers, child_pv);
      } else {
        p.best_so_far = QuiescenceSearch(pre, kScoreInfinite, p.best_so_far, pre_killers, child_pv);
      }
      // The pre-search's first move becomes a candidate, except at the root.
      if (child_pv[0] != kNullMove && p.parent != nullptr) push_if_pseudo_legal(p, child_pv[0]);
      if (p.best_so_far > kMateScore) p.best_move = kNullMove;
    }

    // Mark the path, then the move loop with the best move first.
    if (entry.held) entry.entry->flags.fetch_or(ttflag::kOnPath, std::memory_order_acq_rel);
    // Pushed last, so it comes out first.
    if (p.best_move != kNullMove) push_move(p, p.best_move);
    p.legal_count = 0;

    MoveOrder order;
    Position child;
    construct_position(child, b);
    for (Move m = order.next(p); m != kNullMove; m = order.next(p)) {
      if ((p.flags & moveflag::kBadMove) && !passes_bad_move_filter(p, m)) continue;
      // A pruned move still counts as legal, so the mate test below does not see a node with no
      // moves.
      if (p.futility_base > -20 && move_gain(b, m) <= p.futility_base && !is_en_passant(p, m)) {
        const PieceRecord* mover = piece_at(b, move_from(m));
        if (least_attacker(b, move_to(m), mover->type, mover->colour, kOwnClass) == kNullSquare) {
          ++p.legal_count;
          continue;
        }
      }
      if (!passes_threat_filter(p, m)) continue;

      if (hand_off(p, depth, beta, alpha, killers, pv, m, excluded))
        notify(SearchEvent::MoveHandedOff, p, depth, read_bound(beta));
      else
        SearchMove(p, depth, beta, alpha, killers, pv, m, child, excluded);

      if (stop_requested()) break;
      // When the epoch moves on, only the node that owns the active split goes on, taking the new
      // epoch; every other node stops.
      if (epoch_stale(b)) {
        if (b.active_split != &p) break;
        b.epoch = flags.search_epoch.load(std::memory_order_relaxed);
      }
      // Workers may be raising alpha meanwhile.
      const int a = read_bound(alpha);
      const int bt = read_bound(beta);
      if (bt <= a) break;
      // While workers raise alpha, beta is kept at the expected score, but never at or below
      // alpha.
      if (bt > p.expected && a < 9000) write_bound(beta, p.expected > a ? p.expected : a + 1);
    }
    // Workers are collected before alpha is read as the result.
    if (b.active_split == &p) collect_workers(p);

    // Mate and stalemate.
    result = alpha;
    // No move raised alpha from -infinity, or none was legal: the node is mated (floor) or
    // stalemated (0). Bad-move nodes skip this test.
    if ((p.flags & moveflag::kBadMove) == 0 && (alpha == -kScoreInfinite || p.legal_count == 0))
      result = in_check(p) ? p.floor : 0;
  }

  // Store, or only release.
  if (entry.held) {
    TTEntry& e = *entry.entry;
    // Stores only when the stored key is not deeper, the result is not a bad-move fail-low, and
    // the search was not interrupted.
    bool store = tt_read(e.depth_key) <= depth_key && !((p.flags & moveflag::kBadMove) && result < beta) &&
                 !search_interrupted(b);
    if (store) {
      tt_write(e.score, score_to_table(result, p.floor));
      tt_write(e.depth_key, depth_key);
      if (pv[0] != kNullMove) {
        tt_write(e.move_from, move_from(pv[0]));
        // The move is kept as its from-square and its upper byte.
        tt_write(e.move_to, pv[0] >> 8);
      }
      // The new bounds plus the previous owner bits; the on-path mark is dropped. The release
      // order makes the score and move written above visible with these flags.
      e.flags.store(static_cast<uint16_t>(p.bound_flags | (entry.flags_before & ttflag::kOwnerMask)),
                    std::memory_order_release);
      entry.given_back();
    } else {
      entry.release();
    }
  }
  return result;
}

}  // namespace ostrim
