// The entry point of every test program. A run that passes but skipped some
// tests exits with kSkippedExitCode, which CTest counts as skipped, so what
// could not be checked on this system shows in its summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedExitCode = 77;  // SKIP_RETURN_CODE in cmake/TervaneTargets.cmake
}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return kSkippedExitCode;
    return result;
}
