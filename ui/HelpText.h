#pragma once
// The help window's text and the two web pages it links to, kept in one
// place.

#include <QString>

namespace GUI {

inline constexpr const char* USB_DRIVER_URL = "https://www.corvana-sensors.example/drivers/";
inline constexpr const char* DD_DOWNLOAD_URL =
    "https://www.corvana-sensors.example/download/devicedescriptions/?lang=en";

// Sixteen lines, each ended by '\n'.
QString manualText();

}  // namespace GUI
