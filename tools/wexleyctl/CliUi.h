// What the link shows a person, on stderr: boxes as lines, traces with --verbose, and the
// download's progress as a bar when stderr is a terminal.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "CardSearch.h"
#include "Interrupt.h"
#include "LinkUi.h"

namespace wexley {

class BarProgress : public ProgressWindow {
public:
    explicit BarProgress(std::string message) : m_message(std::move(message)) { Draw(0); }
    ~BarProgress() override { std::fputs("\n", stderr); }
    void SetPosition(double percent) override { Draw(percent); }
    void Pump() override {}
    bool Cancelled() const override {
        ExitIfInterrupted();
        return false;
    }

private:
    void Draw(double percent) {
        const int filled = static_cast<int>(percent / 100.0 * 30.0 + 0.5);
        std::fprintf(stderr, "\r%s [%-30.*s] %3.0f%%", m_message.c_str(), filled,
                     "##############################", percent);
        std::fflush(stderr);
    }
    std::string m_message;
};

class CliUi : public LinkUi {
public:
    void MessageBox(const std::string& text) override {
        // The search follows a failed open with its own box; the open's line already said why.
        if (openFailureShown && text == kBadPortNumber) {
            return;
        }
        std::fprintf(stderr, "wexleyctl: %s\n", text.c_str());
    }
    void Trace(const std::string& line) override {
        if (verbose) {
            std::fprintf(stderr, "trace: %s%s", line.c_str(),
                         !line.empty() && line.back() == '\n' ? "" : "\n");
        }
    }
    std::unique_ptr<ProgressWindow> CreateProgress(const std::string& message,
                                                   bool cancelable) override {
        (void)cancelable;
        if (::isatty(STDERR_FILENO) == 0) {
            return std::make_unique<SilentProgress>();
        }
        return std::make_unique<BarProgress>(message);
    }
    bool verbose = false;
    bool openFailureShown = false;

private:
    // No bar, but Ctrl+C still ends the command.
    class SilentProgress : public ProgressWindow {
    public:
        void SetPosition(double) override {}
        void Pump() override {}
        bool Cancelled() const override {
            ExitIfInterrupted();
            return false;
        }
    };
};

}  // namespace wexley
