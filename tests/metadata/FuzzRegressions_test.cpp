// Inputs the round-trip fuzzer once crashed on (tests/fuzz/regressions/):
// each goes through the same load, date change, save and reload again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/fuzz/MetadataRoundTrip.h"

namespace {

std::filesystem::path RegressionDir() { return testing_support::SourcePath("tests/fuzz/regressions"); }

std::vector<std::filesystem::path> RegressionFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = RegressionDir();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzRegressions, EveryFileRoundTripsWithoutCrash) {
    ASSERT_TRUE(std::filesystem::is_directory(RegressionDir())) << RegressionDir().string();
    for (const auto& file : RegressionFiles()) {
        SCOPED_TRACE(file.string());
        const std::vector<unsigned char> bytes = testing_support::ReadAll(file);
        fuzz_support::MetadataRoundTrip(bytes.data(), bytes.size());
    }
}

// The sample photos take the same path and load back after the save.
TEST(FuzzRegressions, SamplePhotosRoundTrip) {
    for (const char* name : {"Canon_40D.jpg", "Nikon_D70.jpg", "no_exif.jpg"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> bytes = testing_support::PhotoBytes(name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(fuzz_support::MetadataRoundTrip(bytes.data(), bytes.size()));
    }
}

// So do the small files of each kind of metadata a rewrite keeps; those it
// must refuse are not saved.
TEST(FuzzRegressions, MetadataFixturesRoundTrip) {
    const std::filesystem::path dir = testing_support::SourcePath("tests/fixtures/metadata");
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        const std::vector<unsigned char> bytes = testing_support::ReadAll(entry.path());
        const bool refused = entry.path().filename().string().starts_with("refused_");
        EXPECT_EQ(fuzz_support::MetadataRoundTrip(bytes.data(), bytes.size()), !refused);
        ++count;
    }
    EXPECT_GE(count, 10);
}

}  // namespace
