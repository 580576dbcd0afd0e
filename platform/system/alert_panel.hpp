// Modal alert panels (NSRunAlertPanel) without a window system: every panel goes to one
// presenter, which blocks until it has an answer.
//
// The platform's own presenter asks on the terminal when the process has one to ask on (its
// standard input and error are a terminal and it is in the terminal's foreground), and otherwise
// answers without asking, safely: a panel with one button is acknowledged, a panel that offers a
// choice gets its alternate button (the "Cancel" of a question), so that nothing the default
// button would start happens unasked. A program or a test may hand in a presenter of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int NSAlertDefaultReturn = 1;
inline constexpr int NSAlertAlternateReturn = 0;
inline constexpr int NSAlertOtherReturn = -1;
inline constexpr int NSAlertErrorReturn = -2;

struct AlertPanel {
    std::string title;
    std::string message;
    std::string defaultButton;
    std::optional<std::string> alternateButton;
    std::optional<std::string> otherButton;
};

// Answers a panel with one of the NSAlert...Return values.
using AlertPresenter = std::function<int(const AlertPanel&)>;
// Installs a presenter for the whole process (empty: the platform's own) and returns the one it
// replaces.
AlertPresenter setAlertPresenter(AlertPresenter presenter);

// Shows a panel and returns the button picked. The message is shown as given (the caller has
// already put its values into the format). No default button, or an empty one, is "OK"; an
// empty alternate or other button is no button.
int NSRunAlertPanel(std::string_view title, std::string_view message, std::optional<std::string_view> defaultButton,
                    std::optional<std::string_view> alternateButton, std::optional<std::string_view> otherButton);

// The answer given when nobody can be asked (see above).
int unattendedAlertAnswer(const AlertPanel& panel);

// The terminal form: writes the title, the message and the numbered buttons to outFd, then reads
// lines from inFd until one names a button (its number or its text, in any case; an empty line is
// the default button). The end of the input gives the unattended answer. Control characters in
// the texts are not written, so that a text from outside cannot drive the terminal.
int runAlertPanelOnTerminal(const AlertPanel& panel, int inFd, int outFd);

}  // namespace platform
