// The save's choice: the reasons, in the order the save meets them.
#include "settings/save_plan.h"

#include <optional>

namespace vestrano {
namespace {

constexpr SavePlan Stop(SaveOutcome outcome) { return {SaveAction::Stop, outcome}; }

// Where the file itself cannot be read or written, or must not be created: nothing is written.
std::optional<SavePlan> PlanForOldFile(OldFileFact old_file) {
  switch (old_file) {
    case OldFileFact::AbsentBehindLink:
    case OldFileFact::NotWritable:
      return Stop(SaveOutcome::NotWritable);
    case OldFileFact::InUse:
      return Stop(SaveOutcome::InUse);
    case OldFileFact::Unreadable:
      return Stop(SaveOutcome::KeptUnread);
    case OldFileFact::Absent:
    case OldFileFact::Readable:
      break;
  }
  return std::nullopt;
}

}  // namespace

SavePlan PlanSave(const SaveFacts& facts) {
  if (const std::optional<SavePlan> plan = PlanForOldFile(facts.old_file)) return *plan;
  const bool old_file = facts.old_file == OldFileFact::Readable;
  // The old file written in place where there is one; otherwise the save ends with `otherwise`.
  const auto in_place_or = [&](SaveOutcome otherwise) {
    return old_file ? SavePlan{SaveAction::WriteInPlace} : Stop(otherwise);
  };
  if (old_file && (facts.other_names || facts.name_is_link)) return {SaveAction::WriteInPlace};
  if (facts.temporary == StepFact::Failed) return in_place_or(SaveOutcome::NotWritable);
  if (facts.owner_and_mode == StepFact::Failed) return in_place_or(SaveOutcome::Failed);
  // A new file that could not be written whole never took the name: the old one is as it was.
  if (facts.written == StepFact::Failed) return Stop(SaveOutcome::Failed);
  if (facts.renamed == StepFact::Failed) return in_place_or(SaveOutcome::Failed);
  // Unflushed, the rename may not outlive a power cut: not a save to count on.
  if (facts.folder_flushed == StepFact::Failed) return Stop(SaveOutcome::Failed);
  if (facts.folder_flushed == StepFact::Done) return Stop(SaveOutcome::Saved);
  return {SaveAction::NextStep};
}

}  // namespace vestrano
