// A port watch the test drives: each Announce is one event on a pipe; whether the events
// mean a change is the test's to say.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "PortWatch.h"

namespace wexley::test {

class FakePortWatch : public PortWatch {
public:
    FakePortWatch() {
        if (::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
        }
    }
    ~FakePortWatch() override {
        for (int fd : m_pipe) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    FakePortWatch(const FakePortWatch&) = delete;
    FakePortWatch& operator=(const FakePortWatch&) = delete;

    void Announce() { (void)!::write(m_pipe[1], "e", 1); }

    int Descriptor() const override { return m_pipe[0]; }
    bool TakeEvents() override {
        char events[64];
        bool any = false;
        while (::read(m_pipe[0], events, sizeof events) > 0) {
            any = true;
        }
        ++takes;
        return any && meansChange;
    }

    bool meansChange = true;
    int takes = 0;

private:
    int m_pipe[2];
};

}  // namespace wexley::test
