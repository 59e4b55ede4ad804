#include "platform/hw.h"

#include <stdexcept>

namespace hw {
namespace {
Bus* g_bus = nullptr;
}

void attach(Bus* b) { g_bus = b; }

Bus& bus()
{
    if (!g_bus)
        throw std::logic_error("register access without a bus attached");
    return *g_bus;
}
} // namespace hw
