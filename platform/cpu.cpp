/*
 * Register reads go through one handler shared by all threads, while interrupt masking is a
 * nesting count per thread.
 */
#include "platform/cpu.h"

namespace cpu {
namespace {
SprHandler g_spr = nullptr;
thread_local int g_irq_depth = 0;
} // namespace

u32 spr_read(u32 n) { return g_spr ? g_spr(n) : 0; }
void set_spr_handler(SprHandler h) { g_spr = h; }

IrqGuard::IrqGuard() { ++g_irq_depth; }
IrqGuard::~IrqGuard() { --g_irq_depth; }
bool irq_masked() { return g_irq_depth > 0; }
} // namespace cpu
