/*
 * Keeps the bus pointer that bus() dereferences; until attach() sets it, register access throws
 * std::logic_error.
 */
#include "platform/hw.h"

#include <stdexcept>

namespace hw {
namespace detail {
Bus* attached = nullptr;

void no_bus() { throw std::logic_error("register access without a bus attached"); }
} // namespace detail

void attach(Bus* b) { detail::attached = b; }
} // namespace hw
