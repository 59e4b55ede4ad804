// 64-bit addressing interface of the algorithms.
#pragma once

#include "DevParms.h"

// Keeps the two record pointers given at construction and hands them back through virtual getters;
// nothing here copies, checks or frees the records.
class Alg64 {
public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms) : m_DevSectorGroups_p(groups), m_DevParms64_p(parms) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_DevSectorGroups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_DevParms64_p; }
    virtual ~Alg64() noexcept(false) = default;

protected:
    DEVSECTORGROUPS* m_DevSectorGroups_p;
    DEVPARMS_64* m_DevParms64_p;
};
