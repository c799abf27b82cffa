// The claim's wait tells its time limit from a stop: the timer's signal makes a time-out, any
// other interruption stays EINTR for the caller to take as the stop it is. The timer's signal
// is raised by the call itself here, so that nothing waits for a real one.
#include "port/linux/claim_wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>

namespace {

constexpr std::chrono::milliseconds kNeverReached{60 * 60 * 1000};

int Interrupted(int signal) {
  if (signal != 0) std::raise(signal);
  errno = EINTR;
  return -1;
}

struct WaitCase {
  const char* name;
  std::function<int()> call;
  int error;
};

class ClaimWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ClaimWait, TellsATimeOutFromAStop) {
  EXPECT_EQ(port::CallWithin(kNeverReached, GetParam().call), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    , ClaimWait,
    ::testing::Values(WaitCase{"Claimed", [] { return 0; }, 0},
                      WaitCase{"EndedByItsTimer", [] { return Interrupted(SIGALRM); }, ETIMEDOUT},
                      WaitCase{"EndedByAStop", [] { return Interrupted(0); }, EINTR},
                      WaitCase{"RefusedOtherwise",
                               [] {
                                 errno = ENXIO;
                                 return -1;
                               },
                               ENXIO}),
    [](const auto& info) { return std::string(info.param.name); });

// The timer of one wait is not the next wait's: a time-out once does not make a stop a
// time-out after it.
TEST(ClaimWaitAfterATimeOut, AStopIsStillAStop) {
  ASSERT_EQ(port::CallWithin(kNeverReached, [] { return Interrupted(SIGALRM); }), ETIMEDOUT);
  EXPECT_EQ(port::CallWithin(kNeverReached, [] { return Interrupted(0); }), EINTR);
}

}  // namespace
