/*
 * Runs the prompt loop against a fake console of 28 columns and 20 rows and compares what a user
 * would see, cell by cell, with what is expected. The fixture makes the fake the process-wide
 * console host and a fresh folder the current directory. A test then writes the greeting, supplies
 * keys or redirected input, and calls runPromptCycle once for each expected answer. It checks the
 * outcome, the screen, the cursor and the files left behind. Console output, key queue and line
 * input keep state between calls, so they are reset around each test and between table cases. The
 * last two tests start the converter itself with redirected files instead.
 */
#include "app/prompt_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/console_output.h"
#include "console/key_queue.h"
#include "console/line_input.h"
#include "support/process_state.h"
#include "support/fake_console_host.h"
#include "support/console_session.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace s2p {
namespace {

using platform::FakeConsole;
using testing::Cell;
using testing::Screen;
using testing::screenWith;
using testing::typed;
using testing::Typist;

// At 27 characters this fits one row of the 28-column console, so the greeting does not wrap and
// the cursor lands on row 2.
const std::string kGreeting = "Enter filename without .s2p";
// A through line: S11 = S22 = 0, S21 = S12 = 1.
const std::string kGoodFile = "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n";
// The data line is the one of kGoodFile, so only the absent "#" line makes the conversion fail.
// The file does open, which is why the answer is Invalid and not a repeated prompt.
const std::string kFileWithoutOptionLine = "! no option line\n1 0 0 1 0 1 0 0 0\n";

// Supplies filter1.s2p, which converts, and bad.s2p, which opens but does not convert. Any other
// name, such as nosuch, stands for a file that does not open.
class PromptLoopTest : public ::testing::Test {
protected:
    // The old current directory is saved in the initializer list, before the body changes it. The
    // change must come before the two writeFile calls, since their relative names are meant to
    // land in the temporary folder.
    PromptLoopTest() : console(28, 20), previousDirectory(std::filesystem::current_path()) {
        resetAll();
        platform::setConsoleHost(&console);
        std::filesystem::current_path(dir.path());
        testing::writeFile("filter1.s2p", kGoodFile);
        testing::writeFile("bad.s2p", kFileWithoutOptionLine);
    }
    // Leaves the temporary folder before dir is destroyed, because Windows does not remove a
    // directory that is some process's current one. The host pointer is cleared here too, while
    // console still exists, so that nothing keeps pointing at a destroyed object.
    ~PromptLoopTest() override {
        std::filesystem::current_path(previousDirectory);
        resetAll();
        platform::setConsoleHost(nullptr);
    }

    // Static and free of fixture members, since the state it clears belongs to the process. Tests
    // that run a table of cases call it again for each case, or one case would start with what the
    // last one left.
    static void resetAll() {
        resetConsoleOutput();
        testing::resetKeyQueue();
        testing::resetLineInput();
    }

    Screen screen() const { return testing::screenOf(console); }
    // Cells are written column first, then row, both counted from 1: {7, 3} is the seventh column
    // of the third row.
    Cell cursor() const { return testing::cursorOf(console); }

    testing::TempDir dir;
    FakeConsole console;
    std::filesystem::path previousDirectory;
};

// The greeting ends with the cursor on row 2, yet the prompt is on row 3: the empty row between
// them is written by the cycle, not by writeGreeting. "File:" and one blank fill six columns, so
// typing starts in column 7. The screen comparison does not show that trailing blank; the cursor
// check does.
TEST_F(PromptLoopTest, GreetingThenAnEmptyRowThenThePrompt) {
    writeGreeting();
    EXPECT_EQ(screen(), screenWith({{1, kGreeting}}));
    EXPECT_EQ(cursor(), (Cell{1, 2}));
    // Typist hands over one group of keys at a time and records a view just before each, so
    // views()[0] is the screen while the first name is awaited.
    Typist typist(console, {typed("filter1\r")});
    runPromptCycle();
    ASSERT_EQ(typist.views().size(), 1u);
    EXPECT_EQ(typist.views()[0].screen, screenWith({{1, kGreeting}, {3, "File:"}}));
    EXPECT_EQ(typist.views()[0].cursor, (Cell{7, 3}));
}

TEST_F(PromptLoopTest, ASessionRowByRow) {
    writeGreeting();
    // "nosuch" and its Enter are separate groups so that a view falls between them, with the name
    // echoed but not yet answered. Five groups give five views.
    Typist typist(console, {typed("filter1\r"), typed("nosuch"), typed("\r"), typed("bad\r"), typed("filter1\r")});
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    // This one call takes both "nosuch" and "bad": a name that does not open is asked for again
    // inside the cycle, and only a file that opens ends it.
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Invalid);
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);

    // Without wrapping, cycle n has its prompt on row 3n and its message on row 3n + 1, after an
    // empty row. The second prompt is therefore on row 6.
    std::map<int, std::string> rows = {
        {1, kGreeting}, {3, "File: filter1"}, {4, "filter1.s1p created"}, {6, "File:"}};
    ASSERT_EQ(typist.views().size(), 5u);
    EXPECT_EQ(typist.views()[1].screen, screenWith(rows)) << "the second prompt";
    EXPECT_EQ(typist.views()[1].cursor, (Cell{7, 6}));
    rows[6] = "File: nosuch";
    EXPECT_EQ(typist.views()[2].screen, screenWith(rows)) << "typing a name that does not open";
    EXPECT_EQ(typist.views()[2].cursor, (Cell{13, 6}));
    rows[6] = "File:";
    EXPECT_EQ(typist.views()[3].screen, screenWith(rows)) << "after Enter: the same row asks again";
    EXPECT_EQ(typist.views()[3].cursor, (Cell{7, 6}));

    // "nosuch" has left no trace, as its row was blanked and used again for "bad". After three
    // cycles the cursor is on row 3 * 3 + 2 = 11.
    EXPECT_EQ(screen(), screenWith({
                            {1, kGreeting},
                            {3, "File: filter1"},
                            {4, "filter1.s1p created"},
                            {6, "File: bad"},
                            {7, "Invalid"},
                            {9, "File: filter1"},
                            {10, "filter1.s1p created"},
                        }));
    EXPECT_EQ(cursor(), (Cell{1, 11}));
    // The 17 characters are the 15 of the option line plus CR and LF. They also show that the unit
    // GHz is written as GHZ.
    EXPECT_EQ(testing::readFile(dir.file("filter1.s1p")).substr(0, 17), "# GHZ S RI R 50\r\n");
    EXPECT_FALSE(testing::fileExists(dir.file("bad.s1p"))) << "an Invalid conversion leaves no output";
}

// Files the reading rules would misread are answered like files without an
// option line, and a following good file converts as ever.
TEST_F(PromptLoopTest, FilesTheRulesWouldMisreadAreInvalid) {
    // Both files carry the data line of kGoodFile and differ in what they declare: this one Z
    // parameters instead of S, the next one four ports under a two-port extension.
    testing::writeFile("impedance.s2p", "# GHz Z RI R 50\n1 0 0 1 0 1 0 0 0\n");
    testing::writeFile("four.s2p", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 4\n1 0 0 1 0 1 0 0 0\n");
    writeGreeting();
    // All the keys are queued before the first cycle; no views are needed here, so no Typist is
    // used.
    testing::type(console, typed("impedance\rfour\rfilter1\r"));
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Invalid);
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Invalid);
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    EXPECT_EQ(screen(), screenWith({{1, kGreeting},
                                    {3, "File: impedance"},
                                    {4, "Invalid"},
                                    {6, "File: four"},
                                    {7, "Invalid"},
                                    {9, "File: filter1"},
                                    {10, "filter1.s1p created"}}));
    EXPECT_FALSE(testing::fileExists(dir.file("impedance.s1p")));
    EXPECT_FALSE(testing::fileExists(dir.file("four.s1p")));
}

// The prompt leaves 28 - 6 = 22 columns for the name. The first name has 30 characters, so
// "wxyz0123" wraps to row 4. After Enter only row 4 is blanked and prompted on again, while row 3
// keeps its 22 characters.
TEST_F(PromptLoopTest, LongNamesWrapAndOnlyTheCursorRowIsBlanked) {
    testing::writeFile("measurement_of_filter_one.s2p", kGoodFile);
    writeGreeting();
    Typist typist(console, {typed("abcdefghijklmnopqrstuvwxyz0123\r"), typed("measurement_of_filter_one\r")});
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    ASSERT_EQ(typist.views().size(), 2u);
    EXPECT_EQ(typist.views()[1].screen,
              screenWith({{1, kGreeting}, {3, "File: abcdefghijklmnopqrstuv"}, {4, "File:"}}));
    EXPECT_EQ(typist.views()[1].cursor, (Cell{7, 4}));
    // The second name has 25 characters, so "one" wraps to row 5. The message has 37 and breaks
    // after 28, in the middle of ".s1p".
    EXPECT_EQ(screen(), screenWith({
                            {1, kGreeting},
                            {3, "File: abcdefghijklmnopqrstuv"},
                            {4, "File: measurement_of_filter_"},
                            {5, "one"},
                            {6, "measurement_of_filter_one.s1"},
                            {7, "p created"},
                        }));
    EXPECT_EQ(cursor(), (Cell{1, 8}));
}

// The boundary case of wrapping: 6 + 22 characters fill row 3 exactly and the cursor moves on to
// row 4 with nothing typed there. That row is the one blanked, so the unanswered name stays
// visible above the new prompt.
TEST_F(PromptLoopTest, ANameFillingThePromptRowIsAskedForAgainBelowIt) {
    writeGreeting();
    const std::string name22 = "abcdefghijklmnopqrstuv";
    Typist typist(console, {typed(name22 + "\r"), typed("filter1\r")});
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    EXPECT_EQ(screen(), screenWith({
                            {1, kGreeting},
                            {3, "File: " + name22},
                            {4, "File: filter1"},
                            {5, "filter1.s1p created"},
                        }));
}

// No ".s2p" exists in this folder, so an empty name opens nothing and is asked for again. The
// typed blanks do not shift the next prompt either: the cursor is back in column 7.
TEST_F(PromptLoopTest, EmptyAnswersAskAgainOnTheSameRow) {
    writeGreeting();
    Typist typist(console, {typed("\r"), typed("    \r"), typed("filter1\r")});
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    ASSERT_EQ(typist.views().size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(typist.views()[i].screen, screenWith({{1, kGreeting}, {3, "File:"}})) << "after answer " << i;
        EXPECT_EQ(typist.views()[i].cursor, (Cell{7, 3})) << "after answer " << i;
    }
}

TEST_F(PromptLoopTest, TheBaseNameIsTheFirstItemOfTheTypedLine) {
    testing::writeFile("two words .s2p", kGoodFile);
    std::filesystem::create_directories("a b");
    testing::writeFile("a b/c d.S2P", kGoodFile);
    // The pair tells which file was read for the answer "p.s2p". The one with the extension added
    // converts, while p.s2p itself would give Invalid.
    testing::writeFile("p.s2p.s2p", kGoodFile);
    testing::writeFile("p.s2p", kFileWithoutOptionLine);
    struct Case {
        const char* name;
        std::string typedLine;
        std::string message;
    };
    // The item rules themselves are the line editor's (line_input_test);
    // these rows show that the item, unchanged, becomes the base name.
    const Case cases[] = {
        {"CutAtTheComma", "filter1,other", "filter1.s1p created"},
        {"TrailingSpacesKept", "two words ", "two words .s1p created"},
        {"EnterAloneLooksForDotS2p", "", ".s1p created"},
        // A name typed or pasted with its extension converts that file.
        {"NameWithItsExtension", "filter1.s2p", "filter1.s1p created"},
        {"QuotedPathWithSpacesAndCapitals", "\"a b/c d.S2P\"", "a b/c d.s1p created"},
        {"ExistingBaseNameFileWins", "p.s2p", "p.s2p.s1p created"},
    };
    for (const Case& c : cases) {
        resetAll();
        // Clears all 28 * 20 cells by hand, since resetAll does not touch the fake's screen. Host
        // coordinates count from 0, unlike Cell. With no greeting written, the cycle's empty row
        // is row 1, the prompt row 2 and the message row 3.
        console.fillCharacters(FakeConsole::kOutputHandle, ' ', 28 * 20, platform::CellCoord{0, 0});
        console.setCursor(platform::CellCoord{0, 0});
        // Written only when the empty name is tested, as that is the name which looks for it. It
        // stays for the later cases, whose names are not empty.
        if (c.typedLine.empty()) testing::writeFile(".s2p", kGoodFile);
        testing::type(console, typed(c.typedLine + "\r"));
        EXPECT_EQ(runPromptCycle(), CycleOutcome::Created) << c.name;
        std::string echo = "File: " + c.typedLine;
        // The expected rows have no trailing blanks, so "File: " becomes "File:" and "two words "
        // loses its last one. That the blank was kept as part of the name shows in the message,
        // before ".s1p". The search finds at least the colon, so the position is valid.
        echo.erase(echo.find_last_not_of(' ') + 1);
        EXPECT_EQ(screen(), screenWith({{2, echo}, {3, c.message}})) << c.name;
    }
}

// The keys behind the first Enter must survive the first cycle and be echoed only at the second
// prompt, on row 6.
TEST_F(PromptLoopTest, NamesTypedAheadWaitForTheirPrompts) {
    writeGreeting();
    testing::type(console, typed("bad\rfilter1\r"));
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Invalid);
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    EXPECT_EQ(screen(), screenWith({{1, kGreeting},
                                    {3, "File: bad"},
                                    {4, "Invalid"},
                                    {6, "File: filter1"},
                                    {7, "filter1.s1p created"}}));
    EXPECT_TRUE(console.sleeps().empty()) << "no key was waited for";
}

TEST_F(PromptLoopTest, TheScreenScrollsWhenTheSessionOutgrowsIt) {
    writeGreeting();
    testing::type(console, typed("filter1\rfilter1\rfilter1\rfilter1\rfilter1\rfilter1\rbad\r"));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    // Six cycles end on row 3 * 6 + 2 = 20, the last row, with nothing scrolled yet. The seventh
    // needs three more rows, so everything moves up by three: the first message goes from row 4 to
    // row 1, and the last prompt from row 21 to row 18.
    EXPECT_EQ(cursor(), (Cell{1, 20}));
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Invalid);
    // The seventh cycle's empty row, prompt and message scrolled in from
    // the bottom; the greeting, an empty row and the first prompt went out
    // at the top.
    EXPECT_EQ(screen(), screenWith({
                            {1, "filter1.s1p created"},
                            {3, "File: filter1"},
                            {4, "filter1.s1p created"},
                            {6, "File: filter1"},
                            {7, "filter1.s1p created"},
                            {9, "File: filter1"},
                            {10, "filter1.s1p created"},
                            {12, "File: filter1"},
                            {13, "filter1.s1p created"},
                            {15, "File: filter1"},
                            {16, "filter1.s1p created"},
                            {18, "File: bad"},
                            {19, "Invalid"},
                        }));
    EXPECT_EQ(cursor(), (Cell{1, 20}));
}

// Adds nothing to the fixture; it only gives the tests with redirected input a suite name of their
// own.
class RedirectedPromptLoopTest : public PromptLoopTest {};

TEST_F(RedirectedPromptLoopTest, UsedUpInputEndsTheLoop) {
    using Outcomes = std::vector<CycleOutcome>;
    struct Case {
        const char* name;
        std::string input;
        Outcomes outcomes;  // the last is InputExhausted
        bool dotS2pExists = false;  // the file an empty name looks for
    };
    // A name counts even without a line end after it, and an empty line counts as an empty name,
    // but blanks after the last line end do not. Names that do not open are passed over within a
    // cycle, so "nosuch" adds no outcome of its own.
    const Case cases[] = {
        {"GoodThenMissing", "filter1\nnosuch\n", {CycleOutcome::Created, CycleOutcome::InputExhausted}},
        {"NoFinalLineEnd", "filter1", {CycleOutcome::Created, CycleOutcome::InputExhausted}},
        {"LastLineEndedByCarriageReturn", "filter1\r", {CycleOutcome::Created, CycleOutcome::InputExhausted}},
        {"NothingAtAll", "", {CycleOutcome::InputExhausted}},
        {"MissingNamesAreSkipped", "nosuch\r\nother\r\nfilter1\r\n",
         {CycleOutcome::Created, CycleOutcome::InputExhausted}},
        {"InvalidThenGood", "bad\nfilter1\n",
         {CycleOutcome::Invalid, CycleOutcome::Created, CycleOutcome::InputExhausted}},
        {"EveryItemIsAName", "nosuch,filter1\n", {CycleOutcome::Created, CycleOutcome::InputExhausted}},
        // Past the end every name reads empty: a ".s2p" that opens must not
        // be converted again and again.
        {"UsedUpWhileDotS2pOpens", "filter1\n", {CycleOutcome::Created, CycleOutcome::InputExhausted}, true},
        {"NothingAtAllWhileDotS2pOpens", "", {CycleOutcome::InputExhausted}, true},
        {"AnEmptyLineStillLooksForDotS2p", "\nfilter1\n",
         {CycleOutcome::Created, CycleOutcome::Created, CycleOutcome::InputExhausted}, true},
        {"TrailingBlanksAtTheEndAreNoName", "filter1\n  \t", {CycleOutcome::Created, CycleOutcome::InputExhausted},
         true},
    };
    for (const Case& c : cases) {
        resetAll();
        // Each case decides for itself whether an empty name opens a file, so the one from an
        // earlier case must go. Removing a file that is not there is no error.
        std::filesystem::remove(dir.file(".s2p"));
        if (c.dotS2pExists) testing::writeFile(".s2p", kGoodFile);
        console.setInputRedirected(true, c.input);
        writeGreeting();
        Outcomes outcomes;
        // The body runs first because back() needs an element. The bound on the size stops a loop
        // that would convert ".s2p" forever: it ends after the expected number of cycles and fails
        // on the comparison instead of hanging.
        do {
            outcomes.push_back(runPromptCycle());
        } while (outcomes.back() != CycleOutcome::InputExhausted && outcomes.size() < c.outcomes.size());
        EXPECT_EQ(outcomes, c.outcomes) << c.name;
        EXPECT_TRUE(console.sleeps().empty()) << c.name << ": no key was waited for";
    }
}

// Row 3 stays empty where the prompt would be, so the messages stand on rows 4 and 7 as in a
// session at the keyboard. The missing name at the end writes no message.
TEST_F(RedirectedPromptLoopTest, NoPromptIsShown) {
    console.setInputRedirected(true, "filter1\nbad\nnosuch\n");
    writeGreeting();
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Invalid);
    EXPECT_EQ(runPromptCycle(), CycleOutcome::InputExhausted);
    EXPECT_EQ(screen(), screenWith({{1, kGreeting}, {4, "filter1.s1p created"}, {7, "Invalid"}}));
}

TEST_F(RedirectedPromptLoopTest, OutputToAFileGetsThePlainDialogue) {
    console.setInputRedirected(true, "filter1\nnosuch\n");
    console.setOutputRedirected(true);
    writeGreeting();
    EXPECT_EQ(runPromptCycle(), CycleOutcome::Created);
    EXPECT_EQ(runPromptCycle(), CycleOutcome::InputExhausted);
    // After the greeting come the cycle's empty row, the prompt's row with nothing on it, and the
    // message. The second cycle writes its empty row and then 27 blanks with no line end, which
    // appear only here, where a name did not open.
    EXPECT_EQ(console.outputBytes(), kGreeting + "\r\n" + "\r\n" + "\r\n" + "filter1.s1p created\r\n" + "\r\n" +
                                         std::string(27, ' '));
    EXPECT_TRUE(testing::fileExists(dir.file("filter1.s1p")));
}

// The program itself, started without an argument, its standard input and
// output redirected to files: no window and no dialogue, the lines are
// names as in a run of many names, and a name not converted has its line
// and the exit code 1. It runs from a copy in a fresh folder, where it
// would keep its settings file.
TEST(InteractiveProgram, RedirectedNamesAreAListNotADialogue) {
    testing::TempDir dir;
    std::filesystem::path program = dir.path() / std::filesystem::path(testing::converterPath()).filename();
    std::filesystem::copy_file(testing::converterPath(), program);
    testing::writeFile(dir.file("filter1.s2p"), kGoodFile);
    testing::writeFile(dir.file("bad.s2p"), kFileWithoutOptionLine);
    testing::writeFile(dir.file("names.txt"), "filter1\nbad\nnosuch\n");

    testing::RunOptions options;
    options.workingDirectory = dir.path().string();
    options.inputFile = dir.file("names.txt");
    // The names in the list are relative and are looked up in the working directory set above, not
    // in that of the test process.
    testing::RunResult run = testing::runProgram({program.string()}, options);
    EXPECT_EQ(run.exitCode, 1);
    std::string output = run.output;
    // Carriage returns are dropped so that the comparison holds whichever line ends the program
    // wrote. std::remove only moves the kept characters forward; erase then cuts off the rest.
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    // filter1 converts without a line, and the failure of "bad" does not stop the list, since
    // "nosuch" is still reported. The two messages tell a file that opened but had no option line
    // from one that could not be read.
    EXPECT_EQ(output, "s2p2s1p: bad: no option line (a line starting with #) in the input\n"
                      "s2p2s1p: nosuch: input missing or unreadable\n");
    EXPECT_EQ(testing::readFile(dir.file("filter1.s1p")).substr(0, 17), "# GHZ S RI R 50\r\n");
    EXPECT_FALSE(testing::fileExists(dir.file("bad.s1p")));
    EXPECT_FALSE(testing::fileExists(dir.file("qyp.ini")));
}

// A file name with its extension and folder, read from redirected input,
// converts beside its input, silently.
TEST(InteractiveProgram, RedirectedFileNamesConvertBesideTheInput) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "data");
    testing::writeFile(dir.file("data/filter1.s2p"), kGoodFile);
    // The path is relative to the working directory, while the output is expected in data, next to
    // the input.
    testing::writeFile(dir.file("names.txt"), "data/filter1.s2p\n");

    testing::RunOptions options;
    options.workingDirectory = dir.path().string();
    options.inputFile = dir.file("names.txt");
    testing::RunResult run = testing::runProgram({testing::converterPath()}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(testing::readFile(dir.file("data/filter1.s1p")).substr(0, 17), "# GHZ S RI R 50\r\n");
    // The typed extension is replaced, not extended: filter1.s2p gives filter1.s1p.
    EXPECT_FALSE(testing::fileExists(dir.file("data/filter1.s2p.s1p")));
}

}  // namespace
}  // namespace s2p
