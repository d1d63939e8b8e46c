#include "FailingAllocation.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

// Allocations still to go before the one that fails; 0 while no test asks for a failure.
std::atomic<int> g_countdown{0};
std::atomic<bool> g_failed{false};

}  // namespace

// The replaceable allocation function. It gets its memory from the ordinary array new, so
// what it returns is freed as any array new's memory is (and a sanitizer sees it so).
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_countdown.load() > 0 && g_countdown.fetch_sub(1) == 1) {
        g_failed = true;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace wexley::test {

FailingAllocation::FailingAllocation(int nth) {
    g_failed = false;
    g_countdown = nth;
}

FailingAllocation::~FailingAllocation() {
    g_countdown = 0;
}

bool FailingAllocation::Failed() const {
    return g_failed.load();
}

}  // namespace wexley::test
