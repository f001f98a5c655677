#pragma once
// The scanner as the shell sees it: whether scanning can be offered, the
// devices, and one acquisition into an 8-bit picture. The editor uses SANE;
// tests install a scripted one.
#include "desktop/desktop.h"

#include <string>
#include <vector>

namespace zarn {

struct scan_device {
    std::string name, vendor, model;
};
// "vendor model (name)", the line the device list shows.
std::string device_label(const scan_device &d);

struct device_list {
    std::vector<scan_device> devices;
    std::string error; // the library's reason when the list could not be had
};

struct scan_settings {
    bool colour = true; // grey when false, or when colour is not offered
    int dpi = 150;      // or the nearest the device offers
};

struct scan_result {
    enum outcome_t { done, cancelled, failed } outcome = failed;
    std::string error; // with `failed`: what to show (empty: nothing)
    clipboard_picture picture;
};

class scanner {
public:
    virtual ~scanner() = default;
    // True when scanning can be offered; lists no device (network backends
    // take seconds to answer).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual device_list devices() = 0;
    // Opens `device`, sets mode, resolution and the whole scan area, and
    // reads one picture behind the desktop's progress window.
    virtual scan_result acquire(const std::string &device, const scan_settings &settings) = 0;
};

// The installed scanner; SANE unless a test installed its own.
scanner &current_scanner();
// Installs `s` (not owned); null restores SANE.
void install_scanner(scanner *s);

} // namespace zarn
