// What the partition schemes that read the "QMP Partition N ..." slots say of settings that use
// none of them: every block would leave the program list, and a job that programs or verifies
// would pass with nothing written, so such a job is refused at Initialize.
#pragma once

namespace on_demand {

inline constexpr const char* kNoUsedPartition =
    "No partition is used: no \"QMP Partition N Start\" with a Length above 0.";

} // namespace on_demand
