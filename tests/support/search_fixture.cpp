/*
 * Runs the engine's search from tests and keeps what it reports. search_root swaps in hooks that
 * send each printed variation to capture_variation, which appends it to the outcome under
 * construction and mirrors it into report.variation; once the search ends, the hooks are restored
 * and the first move of that mirror becomes the best move. search_position initialises the engine
 * once, sets up the FEN and clears the table first, while search_root keeps the table's entries.
 */
#include "support/search_fixture.h"

#include <gtest/gtest.h>

#include "board/keys.h"
#include "board/notation.h"
#include "board/setup.h"
#include "common/engine_flags.h"
#include "common/hooks.h"
#include "common/report.h"
#include "search/driver.h"
#include "search/parallel.h"
#include "search/search_clock.h"
#include "search/transposition.h"

namespace ostrim::testing {
namespace {

// Points at the outcome only while search_root runs.
SearchOutcome* current = nullptr;

void capture_variation(int depth, int score, const Move* variation, const Position*) {
  ReportedLine line{depth, score, {}};
  for (int i = 0; i < kReportedVariationLength && variation[i] != kNullMove; ++i) {
    line.variation.push_back(variation[i]);
    report.variation[i] = variation[i];
  }
  report.variation[line.variation.size() < kReportedVariationLength ? line.variation.size() : 0] = kNullMove;
  if (current) current->lines.push_back(line);
}

}  // namespace

SearchOutcome search_position(const char* fen, int depth, int multipv) {
  if (transposition_table.entries == nullptr) engine_initialise(4u << 20);
  EXPECT_EQ(setup_position(fen), 0) << fen;
  clear_table();
  return search_root(depth, multipv);
}

SearchOutcome search_root(int depth, int multipv) {
  SearchOutcome outcome;
  current = &outcome;
  Hooks saved = hooks;
  hooks = Hooks{};
  hooks.print_variation = capture_variation;
  SearchLimits limits;
  limits.kind = kKindDepth;
  limits.depth = depth;
  limits.depth_limit = 60;
  limits.multipv = multipv;
  search_clock.soft_time = search_clock.hard_time = 0;
  search_clock.target_time = 50;
  // Evaluation reads the root side, e.g. for contempt, so it must match this root before
  // searching.
  flags.root_side.store(root_position.side);
  set_engine_state(EngineState::Thinking);
  search_driver(root_position, limits);
  set_engine_state(EngineState::Idle);
  hooks = saved;
  current = nullptr;
  // Taken from the mirror of the last reported line, so it is that line's first move.
  outcome.best = report.variation[0];
  outcome.nodes = searched_nodes();
  return outcome;
}

std::string root_move_text(Move m) {
  char text[kMoveTextSize];
  move_text_in(text, root_position, m);
  return text;
}

}  // namespace ostrim::testing
