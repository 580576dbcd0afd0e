#include "platform/system/alert_panel.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex gPresenterLock;
AlertPresenter gPresenter;

// Longest answer line looked at; the rest of a longer line is read and dropped.
constexpr std::size_t kMaximumAnswerLength = 256;

// Drops C0 controls (but line feeds and tabs where allowed), DEL and the C1 controls as UTF-8
// writes them (C2 80 to C2 9F).
std::string printable(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\t') {
            out += keepLineBreaks ? static_cast<char>(c) : ' ';
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The texts hold no NUL (printable drops it).
bool show(int fd, const std::string& text) { return ::dprintf(fd, "%s", text.c_str()) >= 0; }

// One line without its line end, or none at the end of the input. Reads a byte at a time, so
// that nothing after the line is taken from a terminal or pipe shared with others.
std::optional<std::string> readLine(int fd) {
    std::string line;
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any ? std::optional<std::string>(line) : std::nullopt;
        any = true;
        if (c == '\n') return line;
        if (line.size() < kMaximumAnswerLength) line += c;
    }
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

int platformPresenter(const AlertPanel& panel) {
    const bool canAsk = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    // A process outside the terminal's foreground that reads from it is stopped: never ask then.
    return canAsk ? runAlertPanelOnTerminal(panel, STDIN_FILENO, STDERR_FILENO) : unattendedAlertAnswer(panel);
}

}  // namespace

AlertPresenter setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(gPresenterLock);
    return std::exchange(gPresenter, std::move(presenter));
}

int NSRunAlertPanel(std::string_view title, std::string_view message, std::optional<std::string_view> defaultButton,
                    std::optional<std::string_view> alternateButton, std::optional<std::string_view> otherButton) {
    AlertPanel panel{std::string(title), std::string(message),
                     defaultButton && !defaultButton->empty() ? std::string(*defaultButton) : std::string("OK"),
                     std::nullopt, std::nullopt};
    if (alternateButton && !alternateButton->empty()) panel.alternateButton = std::string(*alternateButton);
    if (otherButton && !otherButton->empty()) panel.otherButton = std::string(*otherButton);
    AlertPresenter presenter;
    {
        std::lock_guard lock(gPresenterLock);
        presenter = gPresenter;
    }
    return presenter ? presenter(panel) : platformPresenter(panel);
}

int unattendedAlertAnswer(const AlertPanel& panel) {
    return panel.alternateButton ? NSAlertAlternateReturn : NSAlertDefaultReturn;
}

int runAlertPanelOnTerminal(const AlertPanel& panel, int inFd, int outFd) {
    struct Choice {
        std::string text;
        int answer;
    };
    std::vector<Choice> choices{{printable(panel.defaultButton, false), NSAlertDefaultReturn}};
    if (panel.alternateButton) choices.push_back({printable(*panel.alternateButton, false), NSAlertAlternateReturn});
    if (panel.otherButton) choices.push_back({printable(*panel.otherButton, false), NSAlertOtherReturn});

    std::string text = "\n" + printable(panel.title, false) + "\n" + printable(panel.message, true) + "\n";
    for (std::size_t i = 0; i < choices.size(); ++i)
        text += "  [" + std::to_string(i + 1) + "] " + choices[i].text + (i == 0 ? " (default)" : "") + "\n";
    if (!show(outFd, text)) return unattendedAlertAnswer(panel);
    for (;;) {
        if (!show(outFd, "Choice: ")) return unattendedAlertAnswer(panel);
        const std::optional<std::string> line = readLine(inFd);
        if (!line) return unattendedAlertAnswer(panel);
        const std::string answer = trimmed(*line);
        if (answer.empty()) return NSAlertDefaultReturn;
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (answer == std::to_string(i + 1) || sameIgnoringCase(answer, choices[i].text)) return choices[i].answer;
        if (!show(outFd, "Please answer with a button's number or name.\n")) return unattendedAlertAnswer(panel);
    }
}

}  // namespace platform
