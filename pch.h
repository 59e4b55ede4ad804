// Standard headers that nearly every unit of the module, the stand-ins and the job runner
// includes, compiled once per build flavour: parsing them is most of what a scheme unit costs
// to compile. Each unit still includes what it uses.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>
