// The request not to be throttled in the background, made through a stand-in for the system.
#include "core/power_throttling.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vestrano {

std::ostream& operator<<(std::ostream& out, ThrottlingRequest request) {
  switch (request) {
    case ThrottlingRequest::Taken:
      return out << "Taken";
    case ThrottlingRequest::ExecutionSpeedOnly:
      return out << "ExecutionSpeedOnly";
    case ThrottlingRequest::NotOffered:
      return out << "NotOffered";
    case ThrottlingRequest::Refused:
      return out << "Refused";
  }
  return out << static_cast<int>(request);
}

namespace {

constexpr unsigned Both = OptOutExecutionSpeed | OptOutTimerResolution;

// Windows 10 knows no timer-resolution throttling and refuses a request that names it as a
// whole (error 87), so the clock would run unprotected there. A system that offers no such
// throttling (Wine) is not asked again.
TEST(PowerThrottling, ARefusedRequestIsMadeAgainForTheExecutionSpeedAlone) {
  const struct {
    const char* name;
    ThrottlingRequest (*answer)(unsigned opt_outs);
    ThrottlingRequest outcome;
    std::vector<unsigned> requests;
  } cases[] = {
      {"takes both",
       [](unsigned) { return ThrottlingRequest::Taken; },
       ThrottlingRequest::Taken,
       {Both}},
      {"refuses the timer resolution",
       [](unsigned opt_outs) {
         return opt_outs & OptOutTimerResolution ? ThrottlingRequest::Refused
                                                 : ThrottlingRequest::Taken;
       },
       ThrottlingRequest::ExecutionSpeedOnly,
       {Both, OptOutExecutionSpeed}},
      {"refuses everything",
       [](unsigned) { return ThrottlingRequest::Refused; },
       ThrottlingRequest::Refused,
       {Both, OptOutExecutionSpeed}},
      {"offers nothing",
       [](unsigned) { return ThrottlingRequest::NotOffered; },
       ThrottlingRequest::NotOffered,
       {Both}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned> requests;
    const ThrottlingRequest outcome = AskNotToBeThrottled([&](unsigned opt_outs) {
      requests.push_back(opt_outs);
      return c.answer(opt_outs);
    });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(requests, c.requests);
  }
}

// Where the system throttles background processes (Windows 10 1709 on) it must take the request,
// the execution speed at least: one it refuses (a wrong class, size, version or flag) asks
// nothing. Wine and POSIX have no such throttling.
TEST(PowerThrottling, TheRequestIsTakenWhereTheSystemThrottles) {
  const ThrottlingRequest request = AskNotToBeThrottled();
  if (request == ThrottlingRequest::NotOffered)
    GTEST_SKIP() << "this system does not throttle background processes";
  EXPECT_TRUE(request == ThrottlingRequest::Taken ||
              request == ThrottlingRequest::ExecutionSpeedOnly)
      << request;
}

}  // namespace
}  // namespace vestrano
