// Out of memory for one test: while it lives, the nth allocation that is allowed to fail
// (`new (std::nothrow) T[n]`, as the link makes its buffers) gets nothing. The test program
// replaces that allocation function (FailingAllocation.cpp) to count them.
#pragma once

namespace wexley::test {

class FailingAllocation {
public:
    // 1: the next one fails.
    explicit FailingAllocation(int nth);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the nth has come and failed.
    bool Failed() const;
};

}  // namespace wexley::test
