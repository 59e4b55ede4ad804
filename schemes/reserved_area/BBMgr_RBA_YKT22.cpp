// "RBAYKT22" (id 280): the layout of "RBAYKT25" further up: user blocks 0-3951,
// table blocks 3952 and 3953 in a table area 3952-3967, the reserve from 3968
// to the device's end.
#include "schemes/reserved_area/BBMgr_RBA_YKT25.h"

class BBMgrRBAYKT22 final : public BBMgrRBAYKT25 {
public:
    template <class... Args> explicit BBMgrRBAYKT22(Args... args) : BBMgrRBAYKT25(kYkt22Layout, args...) { }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return LayoutNeeds(kYkt22Layout, device); }
};

BB_SCHEME_UNIT(BBMgrRBAYKT22, "RBAYKT22", kYkt22Layout.variant.file, 280)
