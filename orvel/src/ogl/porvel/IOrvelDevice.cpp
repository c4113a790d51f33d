// The exported special members of the device interface. The interface holds
// no data: copying copies nothing. The destructor is defined here, so this
// file carries the exported virtual table and type information.
#include "orvel.h"

IOrvelDevice::IOrvelDevice() {}

IOrvelDevice::IOrvelDevice(const IOrvelDevice&) {}

IOrvelDevice& IOrvelDevice::operator=(const IOrvelDevice&)
{
    return *this;
}

IOrvelDevice::~IOrvelDevice() {}
