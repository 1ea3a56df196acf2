/*
 * Table-driven check of DecideStart: with no earlier instance only an exact, case-sensitive first
 * argument -StartTray starts in the tray; with one, no arguments signal it and quit, while any
 * arguments are turned away.
 */
#include <gtest/gtest.h>

#include "app/Startup.h"

namespace {

struct TStartCase {
  bool existed;
  std::vector<std::wstring> args;
  TStartAction expected;
};

TEST(Startup, DecisionFollowsMutexAndFirstArgument) {
  const TStartCase cases[] = {
      {false, {}, TStartAction::Run},
      {false, {L"-StartTray"}, TStartAction::RunInTray},
      {false, {L"-starttray"}, TStartAction::Run},
      {false, {L"x", L"-StartTray"}, TStartAction::Run},
      {true, {}, TStartAction::SignalAndQuit},
      {true, {L"-StartTray"}, TStartAction::TurnAway},
      {true, {L"C:\\some\\file.txt"}, TStartAction::TurnAway},
      {true, {L"-starttray"}, TStartAction::TurnAway},
  };
  for (const auto& c : cases) {
    // The streamed text names the failing row, which the loop alone would not.
    EXPECT_EQ(DecideStart(c.existed, c.args), c.expected)
        << "existed=" << c.existed << " args=" << c.args.size();
  }
}

}  // namespace
