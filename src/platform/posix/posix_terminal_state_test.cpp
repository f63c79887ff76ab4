/*
 * Checks the terminal's moves as pure state changes, with no terminal and no signal. Most tests
 * walk a table of cases: a move is made on a copy of the state before, and where it changes the
 * state, the whole state after is compared, which also catches a field the move had to leave
 * alone. The PrintTo overloads make failures readable; they stand in the namespace of the types
 * they print, where GoogleTest finds them by argument-dependent lookup.
 */
#include "platform/posix/posix_terminal_state.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace squash::platform {

void PrintTo(const TerminalState& state, std::ostream* out) {
  // Both tables are indexed by the enumerator's value, so their order must be that of Hold and
  // CursorQuestion; an enumerator added there needs its words here, or the index runs past the
  // end.
  static const char* const holds[] = {"found", "taken", "taken again", "handed back"};
  static const char* const questions[] = {"asked", "answer may come", "unanswered"};
  *out << holds[static_cast<int>(state.hold)] << (state.resized ? ", resized" : "") << ", stops "
       << state.stops << ", " << questions[static_cast<int>(state.question)];
}

void PrintTo(const ReclaimMove& move, std::ostream* out) {
  *out << "tell " << move.tell << " moved " << move.moved << " ask " << move.ask_cursor;
}

void PrintTo(const GiveBack& back, std::ostream* out) {
  *out << "late answer out " << back.take_late_answer_out << " modes back " << back.put_modes_back;
}

namespace {

constexpr TerminalState in(Hold hold, bool resized = false,
                           CursorQuestion question = CursorQuestion::asked, int stops = 0) {
  // The values go in by position, in the order of the fields of TerminalState: stops before
  // question, the other way round than the parameters.
  return TerminalState{hold, resized, stops, question};
}

TEST(TerminalStateTest, ATakeOverPutsTheRunsModesOnAndKeepsWhatIsStale) {
  struct Case {
    TerminalState before;
    TerminalState after;
  };
  // A take-over from handed_back gives taken_again, not taken, because the stale screen has not
  // been told yet. Taking over twice changes nothing, and a resize passes through untouched.
  const Case cases[] = {
      {in(Hold::found), in(Hold::taken)},
      {in(Hold::handed_back), in(Hold::taken_again)},
      {in(Hold::taken), in(Hold::taken)},
      {in(Hold::taken_again, true), in(Hold::taken_again, true)},
  };
  for (const Case& c : cases) {
    TerminalState state = c.before;
    took_over(state);
    // EXPECT lets the remaining cases run after a failure, and the printed state before tells
    // which case failed.
    EXPECT_EQ(state, c.after) << testing::PrintToString(c.before);
  }
}

// A stop is counted whatever the terminal's state; only one taken over is handed back.
TEST(TerminalStateTest, AStopHandsBackATerminalTakenOverAndIsCountedAlways) {
  struct Case {
    TerminalState before;
    bool hand_back;
    TerminalState after;
  };
  // Both taken and taken_again end at handed_back, with a resize kept. In the last case a second
  // stop comes before any take-over: stops goes from 1 to 2, but there is nothing left to hand
  // back.
  const Case cases[] = {
      {in(Hold::taken), true, in(Hold::handed_back, false, CursorQuestion::asked, 1)},
      {in(Hold::taken_again, true), true, in(Hold::handed_back, true, CursorQuestion::asked, 1)},
      {in(Hold::found), false, in(Hold::found, false, CursorQuestion::asked, 1)},
      {in(Hold::handed_back, false, CursorQuestion::asked, 1), false,
       in(Hold::handed_back, false, CursorQuestion::asked, 2)},
  };
  for (const Case& c : cases) {
    TerminalState state = c.before;
    EXPECT_EQ(stopped(state), c.hand_back) << testing::PrintToString(c.before);
    EXPECT_EQ(state, c.after) << testing::PrintToString(c.before);
  }
}

// Only a terminal handed back at a stop is taken over again at a continue, and not when
// the run is about to end by a break.
TEST(TerminalStateTest, AContinueTakesOverAgainOnlyWhatAStopHandedBack) {
  struct Case {
    Hold hold;
    bool break_pending;
    bool take_over;
  };
  // All four holds appear without a break, and handed_back alone gives true; a waiting break turns
  // that same hold to false.
  const Case cases[] = {
      {Hold::handed_back, false, true},  {Hold::handed_back, true, false},
      {Hold::found, false, false},       {Hold::taken, false, false},
      {Hold::taken_again, false, false},
  };
  for (const Case& c : cases) {
    const TerminalState state = in(c.hold);
    EXPECT_EQ(continued(state, c.break_pending), c.take_over)
        << testing::PrintToString(state) << (c.break_pending ? ", a break waits" : "");
  }
  TerminalState state = in(Hold::taken);
  was_resized(state);
  EXPECT_EQ(state, in(Hold::taken, true)) << "a resize is kept for the next reclaim";
}

// A reclaim tells a stale screen or a resize once, and asks for the cursor only where the
// run's modes are on and no break waits.
TEST(TerminalStateTest, AReclaimTellsWhatChangedOnceAndAsksOnlyATerminalTakenOver) {
  struct Case {
    TerminalState before;
    bool break_pending;
    bool news;
    ReclaimMove move;
    TerminalState after;
  };
  // With a break waiting, `moved` says only whether the hold was stale: true for taken_again,
  // false for a mere resize. A terminal handed back ends at found, since the reclaim drops the
  // staleness but does not take it over.
  const Case cases[] = {
      {in(Hold::taken), false, false, {}, in(Hold::taken)},
      {in(Hold::found), false, false, {}, in(Hold::found)},
      {in(Hold::taken, true), false, true, {true, true, true}, in(Hold::taken)},
      {in(Hold::taken_again), false, true, {true, true, true}, in(Hold::taken)},
      {in(Hold::taken_again), true, true, {true, true, false}, in(Hold::taken)},
      {in(Hold::taken, true), true, true, {true, false, false}, in(Hold::taken)},
      {in(Hold::handed_back), false, true, {true, true, false}, in(Hold::found)},
      {in(Hold::found, true), false, true, {true, false, false}, in(Hold::found)},
  };
  for (const Case& c : cases) {
    TerminalState state = c.before;
    // Asked before the move, because reclaimed clears the news it tells.
    EXPECT_EQ(has_news(state), c.news) << testing::PrintToString(c.before);
    EXPECT_EQ(reclaimed(state, c.break_pending), c.move) << testing::PrintToString(c.before);
    EXPECT_EQ(state, c.after) << testing::PrintToString(c.before);
    EXPECT_FALSE(has_news(state)) << "told once: " << testing::PrintToString(c.before);
  }
}

TEST(TerminalStateTest, TheCursorIsAskedForUntilATerminalFailsToAnswerOnce) {
  TerminalState state = in(Hold::taken);
  EXPECT_TRUE(may_ask(state));
  // The question is still in its asked state here and in the next check, so the hold alone refuses
  // it.
  EXPECT_FALSE(may_ask(in(Hold::found))) << "not taken over";
  EXPECT_FALSE(may_ask(in(Hold::handed_back))) << "handed back at a stop";
  question_unanswered(state);
  EXPECT_EQ(state.question, CursorQuestion::answer_may_come);
  EXPECT_FALSE(may_ask(state)) << "never asked again";
  // The second time-out finds the question no longer asked and leaves it as it is.
  question_unanswered(state);
  EXPECT_EQ(state.question, CursorQuestion::answer_may_come);

  // A stop during the wait leaves what the console knew stale, taken over or not.
  TerminalState cut = in(Hold::taken);
  // Going to taken_again makes has_news true, which is what lets the next reclaim ask for the
  // cursor again.
  question_cut_short(cut);
  EXPECT_EQ(cut, in(Hold::taken_again));
  cut = in(Hold::found);
  question_cut_short(cut);
  EXPECT_EQ(cut, in(Hold::handed_back));
}

// At the end the modes go back only to a terminal taken over, in the foreground; a late
// answer is taken out of the typed keys there first, once.
TEST(TerminalStateTest, TheEndGivesBackTheModesAndTakesALateAnswerOutOnce) {
  struct Case {
    TerminalState before;
    bool foreground;
    GiveBack back;
    TerminalState after;
  };
  // Once the late answer is taken out, the question moves on to unanswered, so another give-back
  // would not take it out again. In the background the hold still goes to found, but the question
  // stays at answer_may_come. From taken_again the modes go back and the hold ends at handed_back,
  // because the staleness is kept.
  const Case cases[] = {
      {in(Hold::taken), true, {false, true}, in(Hold::found)},
      {in(Hold::taken, false, CursorQuestion::answer_may_come),
       true,
       {true, true},
       in(Hold::found, false, CursorQuestion::unanswered)},
      {in(Hold::taken, false, CursorQuestion::answer_may_come),
       false,
       {false, false},
       in(Hold::found, false, CursorQuestion::answer_may_come)},
      {in(Hold::taken_again), true, {false, true}, in(Hold::handed_back)},
      {in(Hold::handed_back, false, CursorQuestion::answer_may_come),
       true,
       {false, false},
       in(Hold::handed_back, false, CursorQuestion::answer_may_come)},
      {in(Hold::found), true, {false, false}, in(Hold::found)},
  };
  for (const Case& c : cases) {
    TerminalState state = c.before;
    EXPECT_EQ(gave_back(state, c.foreground), c.back) << testing::PrintToString(c.before);
    EXPECT_EQ(state, c.after) << testing::PrintToString(c.before);
  }
}

}  // namespace
}  // namespace squash::platform
