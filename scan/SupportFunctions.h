#pragma once
// The scan module, one header per concern: the byte-order conversions, DD
// matching, framing and numeric byte-order detection, and the scan loop. The
// access codes belong to the sensor library; the scan module offers them by
// their name here.

#include "scan/ByteOrderConversions.h"
#include "scan/DDMatching.h"
#include "scan/DeviceSetting.h"
#include "scan/ScanLoop.h"
#include "sensor/AccessCodes.h"

namespace SupportFunctions {

using AccessCodes::getAccessCode;

}  // namespace SupportFunctions
