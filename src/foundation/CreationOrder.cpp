/*
 * Hands out creation numbers from one process-wide atomic counter.
 */
#include "foundation/CreationOrder.h"

#include <atomic>

std::uint64_t CreationOrder::Next() noexcept
{
    static constinit std::atomic<std::uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}
