/*
 * Tests the alert panel's terminal form and its replaceable presenter. onTerminal writes the typed
 * text into a pipe that serves as input and drains a second, non-blocking pipe that serves as
 * output. The first test then counts the "Choice: " prompts to see how often the form asked again.
 * The second test installs a recording presenter through setAlertPresenter, restores the previous
 * one, and checks how NSRunAlertPanel filled in the buttons.
 */
#include "platform/system/alert_panel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The title and message carry terminal control sequences; the full output check at the end expects
// the control bytes dropped and the printable rest kept.
const AlertPanel kQuestion{"A \x1b]0;title\x07New Version", "Version 2.1\x1b[2J is out.\nGet it?", "OK", "Cancel",
                           std::nullopt};
const AlertPanel kNotice{"Up to date", "Nothing to do.", "OK", std::nullopt, std::nullopt};

struct TerminalRun {
    int answer;
    std::string shown;
};

// Runs the terminal form with typed as its input, and gathers what it wrote.
TerminalRun onTerminal(const AlertPanel& panel, const std::string& typed) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    // The output pipe is non-blocking and its write end stays open until after the drain loop, so
    // read returns an error on an empty pipe and ends the loop instead of waiting.
    EXPECT_EQ(::pipe2(out, O_NONBLOCK), 0);
    // All input is written and its write end closed before the form runs, so the form meets end of
    // input right after typed; typed must fit in the pipe's buffer.
    EXPECT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::close(in[1]);
    TerminalRun run{runAlertPanelOnTerminal(panel, in[0], out[1]), {}};
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) run.shown.append(buffer, static_cast<std::size_t>(n));
    for (int fd : {in[0], out[0], out[1]}) ::close(fd);
    return run;
}

}  // namespace

TEST(AlertPanel, TerminalFormAsksUntilAButtonIsNamed) {
    const struct {
        const AlertPanel* panel;
        const char* typed;
        int answer;
        // prompts is how many times "Choice: " appeared: "yes please\n3\n1\n" asks three times
        // because an unknown word and an out-of-range number both ask again, while "maybe\n" asks
        // twice and then meets end of input and takes the unattended answer.
        int prompts;
    } cases[] = {
        {&kQuestion, "\n", NSAlertDefaultReturn, 1},
        {&kQuestion, "  2 \n", NSAlertAlternateReturn, 1},
        {&kQuestion, "cancel\n", NSAlertAlternateReturn, 1},
        {&kQuestion, "ok", NSAlertDefaultReturn, 1},  // a last line without its line end
        {&kQuestion, "yes please\n3\n1\n", NSAlertDefaultReturn, 3},
        {&kQuestion, "", NSAlertAlternateReturn, 1},  // nothing typed: the unattended answer
        {&kQuestion, "maybe\n", NSAlertAlternateReturn, 2},
        {&kNotice, "", NSAlertDefaultReturn, 1},
    };
    for (const auto& c : cases) {
        const TerminalRun run = onTerminal(*c.panel, c.typed);
        EXPECT_EQ(run.answer, c.answer) << c.typed;
        std::size_t prompts = 0;
        for (std::size_t at = 0; (at = run.shown.find("Choice: ", at)) != std::string::npos; ++at) ++prompts;
        EXPECT_EQ(prompts, static_cast<std::size_t>(c.prompts)) << c.typed;
    }
    const std::string shown = onTerminal(kQuestion, "\n").shown;
    EXPECT_EQ(shown,
              "\nA ]0;titleNew Version\nVersion 2.1[2J is out.\nGet it?\n  [1] OK (default)\n  [2] Cancel\nChoice: ");
}

TEST(AlertPanel, AHandedInPresenterDecidesAndNobodyMeansTheSafeAnswer) {
    // With no alternate button the unattended answer is the default one; with an alternate button
    // it is the alternate one.
    EXPECT_EQ(unattendedAlertAnswer(kNotice), NSAlertDefaultReturn);
    EXPECT_EQ(unattendedAlertAnswer(kQuestion), NSAlertAlternateReturn);

    std::vector<AlertPanel> shown;
    // Every NSRunAlertPanel call now goes to this lambda, which records the panel and answers
    // Other without showing anything.
    const AlertPresenter previous = setAlertPresenter([&](const AlertPanel& p) {
        shown.push_back(p);
        return NSAlertOtherReturn;
    });
    // A null default button becomes "OK" and an empty alternate string means no alternate button,
    // as the checks on shown[0] expect.
    EXPECT_EQ(NSRunAlertPanel("T", "M", std::nullopt, "", "Later"), NSAlertOtherReturn);
    EXPECT_EQ(NSRunAlertPanel("T2", "M2", "Go", "Stop", std::nullopt), NSAlertOtherReturn);
    // The previous presenter is restored before any ASSERT can return early, so the recording
    // lambda never outlives this test's locals.
    setAlertPresenter(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].defaultButton, "OK");
    EXPECT_FALSE(shown[0].alternateButton);
    EXPECT_EQ(shown[0].otherButton, "Later");
    EXPECT_EQ(shown[1].title, "T2");
    EXPECT_EQ(shown[1].message, "M2");
    EXPECT_EQ(shown[1].defaultButton, "Go");
    EXPECT_EQ(shown[1].alternateButton, "Stop");
}
