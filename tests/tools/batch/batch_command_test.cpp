// tavora batch end to end, the tool run as its own program (each job is a
// child of that program): jobs in parallel with bad ones among them,
// reruns that redo only what changed, and manifests refused whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "batch/batch_run.h"
#include "batch/job_process.h"
#include "batch/manifest.h"
#include "common/file_bytes.h"
#include "common/folder_lock.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

namespace fs = std::filesystem;
using Testing::ScratchFolder;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next line can start the tool on it. Opening it truncates, so writing jobs.jsonl again
// replaces the old manifest. Binary mode keeps each "\n" a single byte.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ProcessOutcome Batch(const std::string& manifest, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{TAVORA_CLI_PATH, "batch", manifest};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return RunProcess(argv);
}

// id -> the report's entry.
std::map<std::string, nlohmann::json> Report(const ScratchFolder& dir) {
    // The whole report is parsed anew on each call, so a test that runs the tool again must call
    // this again. A missing "jobs" key makes at() throw, which fails the calling test.
    const std::vector<unsigned char> bytes = ReadFileBytes(dir / "batch-report.json");
    const nlohmann::json report = nlohmann::json::parse(bytes.begin(), bytes.end());
    std::map<std::string, nlohmann::json> jobs;
    // Keying by id drops the report's own order, and of two entries with the same id only the
    // later would stay. Each job is const here, so job["id"] needs the key to be present.
    for (const auto& job : report.at("jobs")) jobs[job["id"]] = job;
    return jobs;
}

// Reduced to id and status so that a test can compare the whole map at once: a job too many or too
// few fails the comparison just as a wrong status does.
std::map<std::string, std::string> Statuses(const ScratchFolder& dir) {
    std::map<std::string, std::string> statuses;
    for (const auto& [id, job] : Report(dir)) statuses[id] = job["status"];
    return statuses;
}

// A folder with a recording (said by the tool itself) for the jobs to read.
class BatchTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The lipsync jobs name voice/speech.wav, so without
    // this step they would have no input. ASSERT_EQ makes a failure here fatal, and GoogleTest
    // then skips the test body.
    void SetUp() override {
        const ProcessOutcome said =
            RunProcess({TAVORA_CLI_PATH, "say", "Hello there.", "--size", "32", "--out", dir / "voice"});
        ASSERT_EQ(said.exitCode, 0) << said.output;
    }
    // Gives one manifest line with its newline, so joined results number their lines by
    // themselves. Lipsync("two", "Hello.") reads the shared recording and writes to out/two. The
    // id and text are pasted in unescaped and must hold no quote or backslash.
    std::string Lipsync(const std::string& id, const std::string& text) const {
        return R"({"id": ")" + id + R"(", "lipsync": "voice/speech.wav", "text": ")" + text + R"(", "out": "out/)" + id +
               "\"}\n";
    }
    ScratchFolder dir;
};

TEST_F(BatchTest, BadJobsAreReportedWithTheirLineAndTheOthersRunInParallel) {
    // The file exists and starts like a WAV file, so this job fails on its content, while the job
    // "missing" fails because there is no file at all.
    WriteText(dir / "noise.wav", "RIFF not a recording");
    WriteText(dir / "jobs.jsonl", Lipsync("one", "Hello there.") + Lipsync("two", "Hello.") +
                                      R"({"id": "missing", "lipsync": "nowhere.wav", "out": "out/missing"})" "\n" +
                                      R"({"id": "say", "say": "Hi.", "size": 32, "fps": 10, "out": "out/say"})" "\n" +
                                      R"({"id": "noise", "lipsync": "noise.wav", "out": "out/noise"})" "\n" +
                                      Lipsync("three", "There."));
    const ProcessOutcome run = Batch(dir / "jobs.jsonl", {"--jobs", "4"});
    EXPECT_EQ(run.exitCode, 1);
    // The manifest says only nowhere.wav; the message must give the path resolved against the
    // manifest's folder.
    EXPECT_NE(run.output.find("jobs.jsonl:3: job \"missing\" failed: " + (dir / "nowhere.wav") + ": no such file"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("jobs.jsonl:5: job \"noise\" failed: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2 of 6 jobs failed"), std::string::npos) << run.output;

    const auto report = Report(dir);
    EXPECT_EQ(Statuses(dir), (std::map<std::string, std::string>{{"missing", "failed"}, {"noise", "failed"},
                                                                  {"one", "ran"}, {"say", "ran"}, {"three", "ran"},
                                                                  {"two", "ran"}}));
    EXPECT_FALSE(report.at("noise")["error"].get<std::string>().empty());
    for (const char* id : {"one", "two", "three"}) EXPECT_TRUE(fs::is_regular_file(dir / ("out/" + std::string(id) + "/speech.sequence")));
    EXPECT_TRUE(fs::is_regular_file(dir / "out/say/speech.mp4"));
    EXPECT_GT(report.at("say")["frames"].get<int>(), 0);
    EXPECT_GT(report.at("one")["audio_seconds"].get<double>(), 0.3);
    // A failed job may leave no stamp behind, or a later run could take it for done.
    EXPECT_FALSE(fs::exists(dir / "out/noise/.tavora-batch-stamp.json"));
    // The say job, the slowest, was still running when another one started.
    const double sayStart = report.at("say")["start_seconds"], sayEnd = sayStart + report.at("say")["seconds"].get<double>();
    int overlapping = 0;
    for (const char* id : {"one", "two", "three"}) overlapping += report.at(id)["start_seconds"].get<double>() < sayEnd;
    EXPECT_GT(overlapping, 0);
}

TEST_F(BatchTest, ARerunRedoesOnlyTheJobsWhoseInputsOrOutputsChanged) {
    const std::string three = Lipsync("a", "Hello there.") + Lipsync("b", "Hello.") + Lipsync("c", "There.");
    WriteText(dir / "jobs.jsonl", three);
    ASSERT_EQ(Batch(dir / "jobs.jsonl").exitCode, 0);
    const std::vector<unsigned char> before = ReadFileBytes(dir / "out/a/speech.sequence");

    // The file is rewritten, but only b's text differs. That a and c are skipped shows that the
    // decision is made for each job, not for the manifest as a whole.
    WriteText(dir / "jobs.jsonl", Lipsync("a", "Hello there.") + Lipsync("b", "Hello, hello.") + Lipsync("c", "There."));
    ASSERT_EQ(Batch(dir / "jobs.jsonl").exitCode, 0);
    EXPECT_EQ(Statuses(dir), (std::map<std::string, std::string>{{"a", "skipped"}, {"b", "ran"}, {"c", "skipped"}}));
    // Equal bytes show that the skipped job's output was left as it was, beyond what the report
    // claims.
    EXPECT_EQ(ReadFileBytes(dir / "out/a/speech.sequence"), before);

    // An output gone, and an input file's bytes changed under the same name.
    fs::remove(dir / "out/c/speech.cues.json");
    // Only c lost an output, so only c runs. b is skipped now because the run before this one
    // already made it with its new text.
    ASSERT_EQ(Batch(dir / "jobs.jsonl").exitCode, 0);
    EXPECT_EQ(Statuses(dir), (std::map<std::string, std::string>{{"a", "skipped"}, {"b", "skipped"}, {"c", "ran"}}));
    // Writes a different recording to the same path. All three jobs read that file, so all three
    // must run again although their manifest lines did not change.
    ASSERT_EQ(RunProcess({TAVORA_CLI_PATH, "say", "Good morning.", "--size", "32", "--out", dir / "voice"}).exitCode, 0);
    ASSERT_EQ(Batch(dir / "jobs.jsonl").exitCode, 0);
    EXPECT_EQ(Statuses(dir), (std::map<std::string, std::string>{{"a", "ran"}, {"b", "ran"}, {"c", "ran"}}));
}

TEST_F(BatchTest, OnlyLineRunsOneJobAndLeavesTheReportAlone) {
    WriteText(dir / "jobs.jsonl", Lipsync("a", "Hello.") + "\n" + Lipsync("b", "There."));
    const ProcessOutcome run = Batch(dir / "jobs.jsonl", {"--only-line", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(dir / "out/b/speech.sequence"));
    EXPECT_FALSE(fs::exists(dir / "out/a"));
    EXPECT_FALSE(fs::exists(dir / "batch-report.json"));
    EXPECT_EQ(Batch(dir / "jobs.jsonl", {"--only-line", "2"}).exitCode, 1);  // a blank line
    ASSERT_EQ(Batch(dir / "jobs.jsonl").exitCode, 0);
    // b is skipped because the single-line run above already made it; a full run builds on what
    // such a run left behind.
    EXPECT_EQ(Statuses(dir), (std::map<std::string, std::string>{{"a", "ran"}, {"b", "skipped"}}));
}

// How a job's process ended becomes its error: the tool's own error line
// when it printed one, else the signal or the exit status.
// Two whole runs of one manifest would each write its stamps and its
// report: the second stops before it reads a stamp or starts a job.
TEST(BatchManifestTest, ASecondRunOfAManifestStopsAtOnce) {
    ScratchFolder dir;
    WriteText(dir / "jobs.jsonl", R"({"id": "a", "say": "Hi.", "out": "o/a"})" "\n");
    // The test's own process holds the lock, in place of a first run. It has to stay alive until
    // Batch returns, and being declared after dir it is released before dir is destroyed.
    const FileLock held(dir / "jobs.jsonl", "held by the test");
    const ProcessOutcome run = Batch(dir / "jobs.jsonl");
    EXPECT_EQ(run.exitCode, 1);
    // Compared whole rather than searched, so any further line of output would fail the test.
    EXPECT_EQ(run.output, "tavora: " + (dir / "jobs.jsonl") + ": another tavora batch run is running this manifest\n");
    EXPECT_FALSE(fs::exists(dir / "o"));
    EXPECT_FALSE(fs::exists(dir / "batch-report.json"));
}

TEST(BatchJobProcessTest, AnEndWithoutSuccessIsNamed) {
    const struct {
        std::string script, failure;
    } cases[] = {
        {"echo working; echo 'tavora: x.wav: not a recording' >&2; exit 1", "x.wav: not a recording"},
        {"echo working; kill -SEGV $$", "crashed (signal SIGSEGV)"},
        {"exit 3", "exited with status 3 without an error line"},
    };
    for (const auto& c : cases) {
        // In the first script the error line goes to stderr after ordinary output, and its
        // "tavora: " prefix is not part of the failure text. In the second, $$ is the shell's own
        // process id, so the started process itself dies of the signal.
        const ProcessOutcome outcome = RunProcess({"/bin/sh", "-c", c.script});
        EXPECT_NE(outcome.exitCode, 0) << c.script;
        EXPECT_EQ(FailureOf(outcome), c.failure) << c.script;
    }
    // A program that cannot be started still yields an outcome, which FailureOf turns into a
    // message like the other ends.
    const ProcessOutcome missing = RunProcess({"/nonexistent/tavora"});
    EXPECT_EQ(FailureOf(missing), "the tavora executable could not be started");
}

// Each bad manifest is refused whole: every bad line named, nothing run.
TEST(BatchManifestTest, BadManifestsNameTheLineAndRunNothing) {
    ScratchFolder dir;
    fs::create_directories(dir / "in");
    // The link lies inside the manifest's folder but points out of it, so comparing path text
    // alone would let it pass; the check has to follow the link.
    fs::create_symlink("/etc/passwd", dir / "in/link.wav");
    // A valid first line for most cases. It puts the bad line at 2, or at 3 where a blank line
    // comes between, and gives the duplicate and collision cases something to clash with. Being
    // runnable, it also shows that one bad line holds back the good ones.
    const std::string good = R"({"id": "ok", "say": "Hi.", "out": "o/ok"})" "\n";
    // Two out folders collide when they are the same after tidying, as o/ok/ and o/ok are, and
    // also when one contains the other, as o contains o/ok.
    const struct {
        // The error is a part of the output to look for, not all of it. Among the length cases,
        // "Hi!" has 3 characters against a max-chars of 2. The 200000 characters fail the default
        // limit of 20000; with max-chars raised to 300000 they pass that check and are stopped by
        // the command line's own limit.
        std::string manifest, error;
    } cases[] = {
        {good + R"({"id": "x", "say": "Hi.", "out": "o/x")", "jobs.jsonl:2: not valid JSON: "},
        {good + "\n" + R"({"id": "x", "say": "Hi.", "out": "o/x", "colour": "red"})", "jobs.jsonl:3: unknown key \"colour\""},
        {good + R"({"id": "ok", "say": "Hi.", "out": "o/x"})", "jobs.jsonl:2: duplicate id \"ok\" (first on line 1)"},
        {good + R"({"id": "x", "say": "Hi.", "out": "o/ok/"})", "jobs.jsonl:2: out " + (dir / "o/ok") + " collides with the out of line 1"},
        {good + R"({"id": "x", "say": "Hi.", "out": "o"})", "jobs.jsonl:2: out " + (dir / "o") + " collides"},
        {good + R"({"id": "x", "say": "Hi.", "out": "../x"})", "jobs.jsonl:2: out ../x is outside the manifest's folder"},
        {good + R"({"id": "x", "lipsync": "in/link.wav", "out": "o/x"})", "jobs.jsonl:2: lipsync in/link.wav is outside"},
        {good + R"({"id": "x", "say": "Hi.", "out": "o/x", "model": "/etc/hosts"})", "jobs.jsonl:2: model /etc/hosts is outside"},
        {good + R"({"id": "x", "say": "Hi.", "out": "o/x", "size": "big"})", "jobs.jsonl:2: size must be an integer"},
        {good + R"({"id": "x", "say": "Hi.", "out": "o/x", "seed": -1})", "jobs.jsonl:2: seed must be in [0, 4294967295]"},
        {good + R"({"id": "x", "say": "A\u0000B", "out": "o/x"})", "jobs.jsonl:2: say contains a NUL character"},
        // The command's length limit, checked here rather than failing to
        // start a command line too long for the system.
        {good + R"({"id": "x", "say": ")" + std::string(200000, 'a') + R"(", "out": "o/x"})",
         "jobs.jsonl:2: say: longer than 20000 characters"},
        {good + R"({"id": "x", "say": "Hi!", "max-chars": 2, "out": "o/x"})", "jobs.jsonl:2: say: longer than 2 characters"},
        {good + R"({"id": "x", "lipsync": "a.wav", "text": ")" + std::string(30000, 'a') + R"(", "out": "o/x"})",
         "jobs.jsonl:2: text: longer than 20000 characters"},
        {good + R"({"id": "x", "say": ")" + std::string(200000, 'a') + R"(", "max-chars": 300000, "out": "o/x"})",
         "jobs.jsonl:2: say: longer than a command line carries"},
        {good + R"({"id": "x", "say": "Hi.", "lipsync": "a.wav", "out": "o/x"})", "jobs.jsonl:2: a job has one of say"},
        {good + R"({"id": "x", "say": "Hi.", "out": "o/x", "render": false})", "jobs.jsonl:2: render: a say job always renders"},
        {good + R"({"id": "x", "lipsync": "a.wav", "out": "o/x", "voice": "en"})", "jobs.jsonl:2: voice is not an option of a lipsync job"},
        {good + "[1, 2]", "jobs.jsonl:2: a job is a JSON object"},
        {"\n\n", "jobs.jsonl: no jobs"},
    };
    for (const auto& c : cases) {
        // All cases fail at the same assertions, so the trace is what tells which manifest was at
        // fault.
        SCOPED_TRACE(c.manifest);
        WriteText(dir / "jobs.jsonl", c.manifest);
        const ProcessOutcome run = Batch(dir / "jobs.jsonl");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
        // o is the parent of the good job's out folder, so its absence shows that not even that
        // job ran. The folder is shared by all cases: anything one case left here would fail the
        // later ones too.
        EXPECT_FALSE(fs::exists(dir / "o"));
        EXPECT_FALSE(fs::exists(dir / "batch-report.json"));
    }
    // Every bad line, in order, one line each.
    WriteText(dir / "jobs.jsonl", "{\n" + good + R"({"id": "ok", "say": 1, "out": "o/x"})" "\n");
    const ProcessOutcome run = Batch(dir / "jobs.jsonl");
    // If the first message were missing, find would give npos, the largest value, and the
    // comparison would fail. If the second were missing it would pass, which is why that one is
    // looked for again below.
    EXPECT_LT(run.output.find("jobs.jsonl:1: not valid JSON"), run.output.find("jobs.jsonl:3: say must be a string"))
        << run.output;
    EXPECT_NE(run.output.find("jobs.jsonl:3: say must be a string"), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
}

}  // namespace
}  // namespace Tavora::Tool
