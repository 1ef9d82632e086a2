// The save's choice, case by case: what the platform found, and what the save does.
#include "settings/save_plan.h"

#include <gtest/gtest.h>

namespace vestrano {
namespace {

// Gives PlanSave one set of facts per row and compares the plan it returns, so the whole decision
// is tested without touching a file. The rows follow a save in order: what lies at the settings
// name, then the temporary, its owner and mode, the writing, the rename and the folder's flush. A
// failed step leads to writing in place or to a stop, depending on the step and on whether there
// is an old file.
TEST(PlanSave, EachCaseGivesItsAction) {
  using enum OldFileFact;
  using enum StepFact;
  constexpr SavePlan kNext{SaveAction::NextStep};
  constexpr SavePlan kInPlace{SaveAction::WriteInPlace};
  const auto stop = [](SaveOutcome outcome) { return SavePlan{SaveAction::Stop, outcome}; };
  struct Case {
    const char* what;
    SaveFacts facts;
    SavePlan plan;
  };
  // The values are positional, so a new field in the middle of SaveFacts shifts every longer row.
  // Those left out keep their defaults, which stand for steps not tried yet. {Readable, false,
  // false, Done, Done, Done, Failed} is a refused rename with an old file, hence in place; with
  // Absent first it is a stop with Failed.
  const Case cases[] = {
      {"no file, nothing tried yet", {Absent}, kNext},
      {"a file read, nothing tried yet", {Readable}, kNext},
      {"a link to nothing: no file is made where it points",
       {AbsentBehindLink},
       stop(SaveOutcome::NotWritable)},
      {"read-only, not a file, a link not to be followed",
       {NotWritable},
       stop(SaveOutcome::NotWritable)},
      {"held by another writer", {InUse}, stop(SaveOutcome::InUse)},
      {"there but unreadable: it still holds settings",
       {Unreadable},
       stop(SaveOutcome::KeptUnread)},
      {"unreadable with other names: still not written",
       {Unreadable, true},
       stop(SaveOutcome::KeptUnread)},
      {"other names: in place, no new file", {Readable, true}, kInPlace},
      {"its name a link: in place", {Readable, false, true}, kInPlace},
      {"a temporary made", {Readable, false, false, Done}, kNext},
      {"no temporary beside the file: in place", {Readable, false, false, Failed}, kInPlace},
      {"no temporary and no file: not written",
       {Absent, false, false, Failed},
       stop(SaveOutcome::NotWritable)},
      {"owner and mode given", {Readable, false, false, Done, Done}, kNext},
      {"owner and mode not given: in place", {Readable, false, false, Done, Failed}, kInPlace},
      {"written and flushed", {Readable, false, false, Done, Done, Done}, kNext},
      {"the new file not written whole: the old one stays",
       {Readable, false, false, Done, Done, Failed},
       stop(SaveOutcome::Failed)},
      {"a first file not written whole",
       {Absent, false, false, Done, Done, Failed},
       stop(SaveOutcome::Failed)},
      {"renamed over", {Readable, false, false, Done, Done, Done, Done}, kNext},
      {"the rename refused: in place",
       {Readable, false, false, Done, Done, Done, Failed},
       kInPlace},
      {"the rename refused, no old file",
       {Absent, false, false, Done, Done, Done, Failed},
       stop(SaveOutcome::Failed)},
      {"the folder flushed: saved",
       {Readable, false, false, Done, Done, Done, Done, Done},
       stop(SaveOutcome::Saved)},
      {"a first file, the folder flushed: saved",
       {Absent, false, false, Done, Done, Done, Done, Done},
       stop(SaveOutcome::Saved)},
      {"the folder's flush failed: not a save to count on",
       {Readable, false, false, Done, Done, Done, Done, Failed},
       stop(SaveOutcome::Failed)},
  };
  for (const Case& c : cases) {
    // A mismatch does not end the loop, so the trace is what tells which row failed.
    SCOPED_TRACE(c.what);
    const SavePlan plan = PlanSave(c.facts);
    EXPECT_EQ(plan.action, c.plan.action);
    // The outcome is compared for a stop alone, since kNext and kInPlace state none.
    if (c.plan.action == SaveAction::Stop) {
      EXPECT_EQ(plan.outcome, c.plan.outcome);
    }
  }
}

}  // namespace
}  // namespace vestrano
