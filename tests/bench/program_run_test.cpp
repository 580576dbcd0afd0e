// The benchmarks' program runner: a program runs in the setup the benchmark gives it, whatever
// ours holds, so that what is measured is what the benchmark says it measures.
#include "bench/program_run.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

struct RunnerCase {
    const char* what;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::string output;  // what the program writes; "@folder" stands for the working folder given
};
void PrintTo(const RunnerCase& c, std::ostream* os) { *os << c.what; }

class ProgramRunner : public ::testing::TestWithParam<RunnerCase> {};

TEST_P(ProgramRunner, RunsInTheSetupItIsGiven) {
    const RunnerCase& c = GetParam();
    // Ours: a home and a zone of our own, and a variable whose name starts with another's.
    const yftest::ScopedEnv home("HOME", "/ours"), zone("TZ", "Europe/Paris"), kept("YF_BENCH_KEPT", "ours"),
        longer("YF_BENCH_KEPT_TOO", "ours too");
    const yftest::TempDir dir;
    yftest::writeFile(dir / "input", "what it reads\n");
    const bench::ProgramSetup setup{.environment = c.environment,
                                    .workingFolder = dir.path(),
                                    .standardInput = dir / "input",
                                    .standardOutput = dir / "output"};
    std::string expected = c.output;
    if (expected == "@folder") expected = fs::canonical(dir.path()).string() + "\n";

    const bench::ProgramRun run = bench::runProgram(c.argv, setup);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.exitedZero);
    EXPECT_EQ(yftest::readFile(dir / "output"), expected);
    // The same setup, its standard output read instead of written to the file.
    EXPECT_EQ(bench::outputOf(c.argv, setup), std::optional(expected));
}

const RunnerCase kRunnerCases[] = {
    {"a variable we have, given anew", {"printenv", "HOME"}, {"HOME=/elsewhere"}, "/elsewhere\n"},
    {"given twice: the later", {"printenv", "TZ"}, {"TZ=UTC", "TZ=Asia/Tokyo"}, "Asia/Tokyo\n"},
    {"a variable we do not have", {"printenv", "YF_BENCH_ADDED"}, {"YF_BENCH_ADDED=1"}, "1\n"},
    {"one not given stays ours", {"printenv", "YF_BENCH_KEPT"}, {"YF_BENCH_KEPT_TOO=given"}, "ours\n"},
    {"nor does a longer name's", {"printenv", "YF_BENCH_KEPT_TOO"}, {"YF_BENCH_KEPT=given"}, "ours too\n"},
    {"in the working folder", {"pwd", "-P"}, {}, "@folder"},
    {"reading the file it is given", {"cat"}, {}, "what it reads\n"},
};
INSTANTIATE_TEST_SUITE_P(Setups, ProgramRunner, ::testing::ValuesIn(kRunnerCases),
                         [](const auto& info) { return yftest::testName(info.param.what); });

TEST(ProgramRunner, AProgramThatCannotStartOrFailsGivesNoOutput) {
    EXPECT_FALSE(bench::runProgram({"/nonexistent/program"}).started);
    EXPECT_EQ(bench::outputOf({"/nonexistent/program"}), std::nullopt);
    const bench::ProgramRun failed = bench::runProgram({"false"});
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.exitedZero);
    EXPECT_EQ(bench::outputOf({"sh", "-c", "echo partly; exit 3"}), std::nullopt);
}

}  // namespace
